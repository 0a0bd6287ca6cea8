/*
 * Puts an edited text over the string of one listing entry, after a chain of checks that each fill
 * the result and return on failure. Image, entry, brackets, characters, size and file end are
 * tested in that order, so WriteEncodedText is reached once they have all passed. The new and old
 * sizes are stored in the result as they are measured, so a refusal for size carries both.
 */
#include "actions/Apply.h"

#include <cstdio>

#include "actions/Listing.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {

const char* const kBracketErrorMessage =
    "A bracket error was detected.  Make sure all brackets are correct and try again.";
const char* const kTooLargeMessage =
    "The new text is larger than the old text.\n"
    "Shorten the text, or uncheck the Prevent Overwrite box.";
const char* const kPreWriteErrorCaption = "Pre-Write Error";
const char* const kWriteErrorCaption = "Write Error";

ApplyResult ApplyChanges(RomImage* image, int cur, const char* text, bool preventOverwrites,
                         const char* shownText) {
    ApplyResult result;
    if (!image || !image->IsOpen()) {
        result.outcome = ApplyResult::Outcome::NoImage;
        return result;
    }
    const TextEntry* entry = EntryAt(cur);
    if (!entry) {
        result.outcome = ApplyResult::Outcome::NoEntry;
        return result;
    }
    if (!text) text = "";

    result.newSize = MeasureEditText(text);
    // -1 has to be caught here: in the size comparison further down it would count as small enough
    // to fit.
    if (result.newSize == -1) {
        result.outcome = ApplyResult::Outcome::BracketError;
        result.message = kBracketErrorMessage;
        result.caption = kPreWriteErrorCaption;
        return result;
    }
    // shownText, when given, is searched in place of text, while text is still what is measured
    // and written.
    const UnshowableChar unshowable = FindUnshowableChar(shownText ? shownText : text);
    if (unshowable.found) {
        result.outcome = ApplyResult::Outcome::Unshowable;
        result.message = UnshowableCharMessage(unshowable);
        result.caption = kPreWriteErrorCaption;
        return result;
    }

    const int32_t offset = SnesToFileOffset(entry->pointer);
    char old[kEditTextSize];
    // Decoded for the size it stores in oldSize; the characters left in old are not used.
    DecodeString(*image, offset, old, true, false, result.oldSize);

    // Equal sizes pass: over 12 old bytes, 12 new ones go through and 13 are refused.
    if (preventOverwrites && result.newSize > result.oldSize) {
        result.outcome = ApplyResult::Outcome::TooLarge;
        result.message = kTooLargeMessage;
        result.caption = kPreWriteErrorCaption;
        return result;
    }

    // A string the file does not reach (a pointer past the end of an image
    // that was never expanded) would grow the file with a gap of zeros.
    const long fileSize = image->Size();
    // An offset equal to the size is refused too, as the last byte lies at size - 1. A negative
    // size skips the check.
    if (fileSize >= 0 && offset >= fileSize) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "The string starts at file offset 0x%X, past the end of the image "
                      "(%ld bytes).\nNothing was written.",
                      static_cast<unsigned>(offset), fileSize);
        result.outcome = ApplyResult::Outcome::WriteFailed;
        result.message = line;
        result.caption = kWriteErrorCaption;
        return result;
    }

    int32_t written = 0;
    std::string error;
    if (!WriteEncodedText(*image, offset, text, written, &error)) {
        result.outcome = ApplyResult::Outcome::WriteFailed;
        result.message = "The text could not be written.\n" + error;
        result.caption = kWriteErrorCaption;
        return result;
    }
    result.outcome = ApplyResult::Outcome::Written;
    return result;
}

}  // namespace qm
