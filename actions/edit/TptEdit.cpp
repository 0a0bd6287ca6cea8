/*
 * Turns the three texts of a pointer-table record into numbers and stores such a record in the
 * image and in the session's entry. ValidateTptFields works on text and stops at the first bad
 * field, naming it with the message to show. ApplyTptEdit takes typed values and checks only the
 * pointer's range again, so sprite and movement limits rest on validation having run first.
 */
#include "actions/edit/TptEdit.h"

#include <cstdlib>
#include <cstring>

#include "actions/Format.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"

namespace qm {

const char* const kEnterIntegerMessage = "Please enter an integer.";
const char* const kEnterHexMessage = "Please enter a hexadecimal number.";
const char* const kTptWriteErrorCaption = "Write Error";

std::string MaxCharsMessage(int limit) {
    return Format("Please enter no more than %d characters.", limit);
}

std::string IntegerRangeMessage(int low, int high) {
    return Format("Please enter an integer between %d and %d.", low, high);
}

std::string PointerRangeMessage() {
    return Format("Please enter a hexadecimal number between %X and %X.",
                  static_cast<unsigned>(kTptPointerFirst), static_cast<unsigned>(kTptPointerLast));
}

const char* TptFieldName(TptField field) {
    switch (field) {
        case TptField::Pointer:
            return "pointer";
        case TptField::Sprite:
            return "sprite";
        case TptField::Movement:
            return "movement";
        case TptField::None:
            break;
    }
    return "";
}

std::string FormatTptPointer(SnesAddress pointer) {
    return Format("%X", static_cast<unsigned>(pointer.value()));
}

uint32_t ParseTptPointer(const std::string& text) {
    // The editor copies the field into a zeroed 32-character buffer first.
    char buffer[32] = {};
    // Copying at most 31 characters leaves the last zero in place, so a longer text is cut but
    // still terminated for strtoul.
    std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
    return static_cast<uint32_t>(std::strtoul(buffer, nullptr, 16));
}

namespace {

enum class IntParse { Ok, NotInteger, OutOfRange };

// A whole number with blanks around it, as the dialog framework reads an int
// field: optional sign, decimal digits, nothing else.
IntParse ParseFieldInt(const std::string& text, int low, int high, int32_t* value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // At most one sign is taken: "--5" finds no digit after the first and is not an integer.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    long long magnitude = 0;
    bool huge = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        // Past 10^12 the number stops growing, so it cannot overflow, but digits are still
        // consumed: a long number ending in "x" is reported as not an integer, not as out of
        // range.
        if (magnitude > 1000000000000LL)
            huge = true;
        else
            magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    // Catches an empty text, blanks alone and a lone sign.
    if (i == digitsStart) return IntParse::NotInteger;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != n) return IntParse::NotInteger;
    const long long v = negative ? -magnitude : magnitude;
    // value is left untouched on every failure.
    if (huge || v < low || v > high) return IntParse::OutOfRange;
    *value = static_cast<int32_t>(v);
    return IntParse::Ok;
}

bool CheckInt(const std::string& text, int high, TptField field, int32_t* value,
              TptValidation& result) {
    switch (ParseFieldInt(text, 0, high, value)) {
        case IntParse::Ok:
            result.ok = true;
            return true;
        case IntParse::NotInteger:
            result.message = kEnterIntegerMessage;
            break;
        case IntParse::OutOfRange:
            result.message = IntegerRangeMessage(0, high);
            break;
    }
    // A sprite that passed has already set ok, so a failing movement has to take it back.
    result.ok = false;
    result.failed = field;
    return false;
}

// Stops the build if the text range moves without the editor's limits, which would let in pointers
// the listing drops.
static_assert(kTptPointerFirst == kTextRangeFirst + kSnesToFileDelta &&
                  kTptPointerLast == kTextRangeLast + kSnesToFileDelta,
              "the pointer range is the valid text range");

bool InListedRange(uint32_t pointer) {
    return pointer >= kTptPointerFirst && pointer <= kTptPointerLast;
}

// Digits only: no blanks, sign or "0x", which strtoul would pass over, and
// not empty, which it would read as 0.
bool AllHexDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace

TptValidation ValidateTptFields(const std::string& pointer, const std::string& sprite,
                                const std::string& movement) {
    TptValidation result;
    // Length comes first, so leading zeros count too: "0C51B12" is refused with seven characters.
    // Six hex digits also always fit in 32 bits.
    if (pointer.size() > static_cast<size_t>(kTptPointerMaxChars)) {
        result.failed = TptField::Pointer;
        result.message = MaxCharsMessage(kTptPointerMaxChars);
        return result;
    }
    if (!AllHexDigits(pointer)) {
        result.failed = TptField::Pointer;
        result.message = kEnterHexMessage;
        return result;
    }
    result.pointer = ParseTptPointer(pointer);
    // Both ends are allowed: C51B12 passes, C51B11 does not.
    if (!InListedRange(result.pointer)) {
        result.failed = TptField::Pointer;
        result.message = PointerRangeMessage();
        return result;
    }
    if (!CheckInt(sprite, kTptSpriteMax, TptField::Sprite, &result.sprite, result)) return result;
    // The return value is not needed, as CheckInt has put the outcome into result either way.
    CheckInt(movement, kTptMovementMax, TptField::Movement, &result.movement, result);
    return result;
}

TptEditResult ApplyTptEdit(Session& session, int index, const TptFields& fields) {
    TptEditResult result;
    result.caption = kTptWriteErrorCaption;
    TextEntry* found = EntryAt(session, index);
    if (!found) {
        result.message = "There is no entry " + std::to_string(index) + " in this listing.";
        return result;
    }
    // Location 0 marks an entry without a record; going on would hand WriteTptEntry offset 0 as
    // the place to write.
    if (found->location == FileOffset(0)) {
        result.message = "This entry has no Text Pointer Table record.";
        return result;
    }
    if (!InListedRange(static_cast<uint32_t>(fields.pointer.value()))) {
        result.message = PointerRangeMessage();
        return result;
    }
    TextEntry& entry = *found;
    // Write first: the table takes the values only when the record holds them.
    const Result written = WriteTptEntry(*session.image, entry.location, fields);
    if (!written.ok) {
        result.message = "The Text Pointer Table entry could not be written.\n" + written.message;
        return result;
    }
    // Compared before the entry takes the new pointer; afterwards the two would always be equal.
    result.pointerChanged = entry.pointer != fields.pointer;
    entry.pointer = fields.pointer;
    entry.sprite = fields.sprite;
    entry.movement = fields.movement;
    result.ok = true;
    // The error caption was set up front for all the failure returns, so success clears it.
    result.caption.clear();
    return result;
}

}  // namespace qm
