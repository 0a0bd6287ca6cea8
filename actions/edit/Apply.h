#pragma once
// Apply Changes as logic: check, guard, encode and write one string in place.

#include <cstddef>
#include <cstdint>
#include <string>

#include "actions/Session.h"
#include "rom/Result.h"
#include "text/Compressor.h"

namespace qm {

// The edit box holds at most this many characters of 8-bit text; no longer
// text is applied, relocated or imported.
constexpr size_t kEditBoxMaxChars = 4000;

extern const char* const kBracketErrorMessage;  // "A bracket error was detected.  Make sure ..."
extern const char* const kTooLargeMessage;      // "The new text is larger than the old text.\n..."
// "Edit > Relocate to Free Space moves it to the expanded area.", the last
// line of the larger-text message where relocation can help.
extern const char* const kRelocateHint;
extern const char* const kTextCutMessage;        // "The text shown for this string was cut: ..."
extern const char* const kPreWriteErrorCaption;  // "Pre-Write Error"
extern const char* const kWriteErrorCaption;     // "Write Error", for a failed write

struct [[nodiscard]] ApplyResult : Result {
    enum class Outcome {
        Written,
        WouldWrite,  // a dry run that passed every check
        NoImage,
        NoEntry,
        TextCut,
        BracketError,
        Unshowable,
        TooLarge,
        PreWriteCheck,  // a check of PreWriteCheck.h failed; the window asks, the tool refuses
        WriteFailed
    };
    Outcome outcome =
        Outcome::NoImage;  // ok when Written; message for the others but the first two
    int32_t newSize = 0;
    int32_t oldSize = 0;
    // WriteFailed partway, and what was written could not be put back: the
    // string holds part of the new text.
    bool damaged = false;
    // TooLarge on an expanded image, for a string outside the expanded area:
    // Relocate to Free Space can take it there.
    bool canRelocate = false;
};

// Writes text over entry cur's string. Nothing is written unless the outcome
// is Written: a text that still ends where the shown text was cut, or that
// would end past the end of the file, is refused. The caller then relabels
// row cur and shows it again. shownText, when given, is the same text in
// UTF-8 as the user sees it, which the check of its characters reads instead
// (the window's edit box holds characters that its 8-bit text cannot).
ApplyResult ApplyChanges(Session& session, int cur, const char* text, bool preventOverwrites,
                         const char* shownText = nullptr);

struct ApplyOptions {
    bool preventOverwrites = true;
    // When given, the text is measured, guarded and written in its
    // compressed encoding (built from the session's dictionary).
    const CompressionDictionary* compression = nullptr;
    // Every check and measure, and no write: ok with WouldWrite when the
    // text would be written.
    bool dryRun = false;
    // The checks for incomplete codes and the end code; off once the user
    // said to write anyway.
    bool checks = true;
};

ApplyResult ApplyChanges(Session& session, int cur, const char* text, const ApplyOptions& options,
                         const char* shownText = nullptr);

}  // namespace qm
