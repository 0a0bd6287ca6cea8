#include "actions/edit/Apply.h"

#include <string_view>
#include <vector>

#include "actions/Format.h"
#include "actions/edit/PreWriteCheck.h"
#include "actions/listing/Listing.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {

const char* const kBracketErrorMessage =
    "A bracket error was detected.  Make sure all brackets are correct and try again.";
const char* const kTooLargeMessage =
    "The new text is larger than the old text.\n"
    "Shorten the text, or uncheck the Prevent Overwrite box.";
const char* const kRelocateHint = "Edit > Relocate to Free Space moves it to the expanded area.";
const char* const kTextCutMessage =
    "The text shown for this string was cut: the string's text is longer than the edit box's "
    "4000 characters.\nApplying the cut text would cut the string short, so nothing was "
    "written.";
const char* const kPreWriteErrorCaption = "Pre-Write Error";
const char* const kWriteErrorCaption = "Write Error";

namespace {

// A text cut to fit the edit box lacks the string's end, and written back it
// would cut the string short. It still carries the cut when it ends as the
// shown text did; the edit box leaves room for a few characters after it.
bool CarriesCutEnd(const char* text, const char* shown) {
    constexpr size_t kTail = 16, kRoom = 4;
    const std::string_view t(text), s(shown);
    if (s.size() < kTail) return false;
    const size_t from = t.size() > kTail + kRoom ? t.size() - kTail - kRoom : 0;
    return t.find(s.substr(s.size() - kTail), from) != std::string_view::npos;
}

ApplyResult Refused(ApplyResult result, ApplyResult::Outcome outcome, std::string message,
                    const char* caption) {
    result.outcome = outcome;
    result.message = std::move(message);
    result.caption = caption;
    return result;
}

}  // namespace

ApplyResult ApplyChanges(Session& session, int cur, const char* text, bool preventOverwrites,
                         const char* shownText) {
    ApplyOptions options;
    options.preventOverwrites = preventOverwrites;
    return ApplyChanges(session, cur, text, options, shownText);
}

ApplyResult ApplyChanges(Session& session, int cur, const char* text, const ApplyOptions& options,
                         const char* shownText) {
    using Outcome = ApplyResult::Outcome;
    ApplyResult result;
    RomImage* image = session.image.get();
    if (!image || !image->IsOpen()) {
        result.outcome = Outcome::NoImage;
        return result;
    }
    const TextEntry* entry = EntryAt(session, cur);
    if (!entry) {
        result.outcome = Outcome::NoEntry;
        return result;
    }
    if (!text) text = "";

    // Encoded once: measured here, written below.
    const CompressionDictionary* compression = options.compression;
    std::vector<uint8_t> bytes;
    int32_t encoded = 0;
    const bool balanced = BracketsBalance(text);
    if (balanced && compression)
        EncodeCompressedText(*compression, text, bytes, encoded);
    else if (balanced)
        EncodeText(text, bytes, encoded, session.Table.get());
    result.newSize = balanced ? encoded : -1;
    // The file as it is now: another program may have cut or changed it
    // since the list was filled, and the old string is measured in it.
    std::string error;
    const Valued<int64_t> sizeNow = image->SizeNow();
    if (!sizeNow.ok)
        return Refused(result, Outcome::WriteFailed,
                       "The text could not be written.\n" + sizeNow.message, kWriteErrorCaption);
    const int64_t fileSize = sizeNow.value;

    const int32_t offset = SnesToFileOffset(entry->pointer);
    char old[kEditTextSize];
    bool cut = false;
    session.Decode(offset, old, true, false, result.oldSize, &cut);
    const std::string oldText = old;  // the checks read it; old is reused below

    // A string the file does not reach (a pointer past the end of an image
    // that was never expanded) would grow the file with a gap of zeros.
    if (offset >= fileSize) {
        return Refused(result, Outcome::WriteFailed,
                       Format("The string starts at file offset 0x%X, past the end of the image "
                              "(%lld bytes).\nNothing was written.",
                              static_cast<unsigned>(offset), static_cast<long long>(fileSize)),
                       kWriteErrorCaption);
    }

    // The shown text was cut in either display: as text and codes, or as one
    // group of the string's bytes.
    bool cutShown = cut && CarriesCutEnd(text, old);
    if (!cutShown) {
        RenderCodesOnly(*image, offset, result.oldSize, old, &cut);
        cutShown = cut && CarriesCutEnd(text, old);
    }
    if (cutShown) return Refused(result, Outcome::TextCut, kTextCutMessage, kPreWriteErrorCaption);

    if (result.newSize == -1)
        return Refused(result, Outcome::BracketError, kBracketErrorMessage, kPreWriteErrorCaption);
    // Through a table the text is UTF-8 already, as the user sees it.
    if (Result writable =
            CheckWritableText(shownText && !session.Table ? shownText : text, session.Table.get());
        !writable.ok)
        return Refused(result, Outcome::Unshowable, std::move(writable.message),
                       kPreWriteErrorCaption);
    if (options.preventOverwrites && result.newSize > result.oldSize) {
        // The expanded area's own strings cannot be moved into it.
        result.canRelocate =
            IsExpanded(fileSize) && offset < static_cast<int32_t>(kExpandedRange.first);
        return Refused(result, Outcome::TooLarge,
                       result.canRelocate ? std::string(kTooLargeMessage) + "\n" + kRelocateHint
                                          : std::string(kTooLargeMessage),
                       kPreWriteErrorCaption);
    }

    // The guard above measures the old string up to the bytes past the end
    // that read as 0xFF; the file itself must hold the whole new text.
    const int64_t end = static_cast<int64_t>(offset) + result.newSize;
    if (end > fileSize) {
        return Refused(
            result, Outcome::WriteFailed,
            Format("The new text needs %d bytes from file offset 0x%X, past the end of the "
                   "image (%lld bytes): the file lacks %lld %s.\nNothing was written.",
                   result.newSize, static_cast<unsigned>(offset), static_cast<long long>(fileSize),
                   static_cast<long long>(end - fileSize), end - fileSize == 1 ? "byte" : "bytes"),
            kWriteErrorCaption);
    }

    if (options.checks) {
        const PreWriteCheck check = CheckBeforeWriting(oldText, text, session.Table.get());
        if (!check.Passed())
            return Refused(result, Outcome::PreWriteCheck, PreWriteMessage(check.finding, cur + 1),
                           kPreWriteCheckCaption);
    }

    if (options.dryRun) {
        result.outcome = Outcome::WouldWrite;
        result.ok = true;
        return result;
    }
    const Valued<int32_t> written = WriteTextBytes(*image, offset, bytes);
    if (!written.ok) {
        error = written.message;
        result.damaged = image->FailedWriteLeftBytes();
        if (result.damaged)
            return Refused(result, Outcome::WriteFailed,
                           "The text was written only in part, and the bytes it had could not "
                           "be put back: the image may be damaged.\n" +
                               error,
                           kWriteErrorCaption);
        return Refused(result, Outcome::WriteFailed, "The text could not be written.\n" + error,
                       kWriteErrorCaption);
    }
    result.outcome = Outcome::Written;
    result.ok = true;
    return result;
}

}  // namespace qm
