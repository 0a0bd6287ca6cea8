/*
 * Turns the text of three dialog fields into numbers and stores them in a record of the image and
 * in the matching entry of EntryTable. ValidateTptFields works on strings and stops at the first
 * bad field, giving back its message and which field it was. ApplyTptEdit takes numbers, looks up
 * the entry, writes the record and only then changes the entry in memory. Both take the wording of
 * the pointer range from PointerRangeMessage, so the two refusals read the same.
 */
#include "actions/TptEdit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/Listing.h"
#include "index/EntryTable.h"

namespace qm {

const char* const kEnterIntegerMessage = "Please enter an integer.";
const char* const kEnterHexMessage = "Please enter a hexadecimal number.";

std::string MaxCharsMessage(int limit) {
    char text[64];
    std::snprintf(text, sizeof text, "Please enter no more than %d characters.", limit);
    return text;
}

std::string IntegerRangeMessage(int low, int high) {
    char text[80];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
    return text;
}

std::string PointerRangeMessage() {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter a hexadecimal number between %X and %X.",
                  static_cast<unsigned>(kTptPointerFirst), static_cast<unsigned>(kTptPointerLast));
    return text;
}

const char* TptFieldName(TptField field) {
    switch (field) {
    case TptPointerField: return "pointer";
    case TptSpriteField: return "sprite";
    case TptMovementField: return "movement";
    default: return "";
    }
}

std::string FormatTptPointer(int32_t pointer) {
    char text[16];
    // %X wants an unsigned value. A negative pointer shows as its 32-bit pattern, so -1 gives
    // FFFFFFFF; eight digits and the terminator fit in the buffer.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(pointer));
    return text;
}

uint32_t ParseTptPointer(const std::string& text) {
    // The editor copies the field into a zeroed 32-character buffer first.
    char buffer[32] = {};
    // At most 31 characters are copied, so the last zero of the buffer stays as the terminator and
    // longer text is cut. strtoul stops at the first character that is not a hex digit and gives 0
    // when there is none, so a strict caller runs AllHexDigits first.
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
    // The index moves past either sign here; only '-' sets the flag.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    long long magnitude = 0;
    bool huge = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        // Past this bound further digits are consumed but not added, which keeps magnitude from
        // overflowing. The loop still runs to the last digit, so "99999999999999999x" is reported
        // as no integer, not as out of range.
        if (magnitude > 1000000000000LL) huge = true;
        else magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    // Empty text, blanks alone and a lone sign all end here.
    if (i == digitsStart) return IntParse::NotInteger;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i != n) return IntParse::NotInteger;
    const long long v = negative ? -magnitude : magnitude;
    if (huge || v < low || v > high) return IntParse::OutOfRange;
    *value = static_cast<int32_t>(v);
    return IntParse::Ok;
}

bool CheckInt(const std::string& text, int high, TptField field, int32_t* value,
              TptValidation& result) {
    // The lower bound is 0, so "-1" gets the range message while "-0" passes as 0.
    switch (ParseFieldInt(text, 0, high, value)) {
    case IntParse::Ok: return true;
    case IntParse::NotInteger: result.message = kEnterIntegerMessage; break;
    case IntParse::OutOfRange: result.message = IntegerRangeMessage(0, high); break;
    }
    result.failed = field;
    return false;
}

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
    // The order of the three pointer checks decides the message: length, then digits, then range.
    if (pointer.size() > static_cast<size_t>(kTptPointerMaxChars)) {
        result.failed = TptPointerField;
        result.message = MaxCharsMessage(kTptPointerMaxChars);
        return result;
    }
    if (!AllHexDigits(pointer)) {
        result.failed = TptPointerField;
        result.message = kEnterHexMessage;
        return result;
    }
    // The number is stored before its range is tested, so result.pointer also holds a number that
    // is then refused.
    result.pointer = ParseTptPointer(pointer);
    if (!InListedRange(result.pointer)) {
        result.failed = TptPointerField;
        result.message = PointerRangeMessage();
        return result;
    }
    if (!CheckInt(sprite, kTptSpriteMax, TptSpriteField, &result.sprite, result)) return result;
    // The return value is not needed: on failure CheckInt has already put the field and message
    // into result.
    CheckInt(movement, kTptMovementMax, TptMovementField, &result.movement, result);
    return result;
}

TptEditResult ApplyTptEdit(RomImage& image, int index, uint32_t pointer, int32_t sprite,
                           int32_t movement) {
    TptEditResult result;
    const TextEntry* found = EntryAt(index);
    if (!found) {
        result.error = "There is no entry " + std::to_string(index) + " in this listing.";
        return result;
    }
    // A location of 0 stands for no record; without this test, 0 would go to WriteTptEntry as the
    // place to write.
    if (found->location == 0) {
        result.error = "This entry has no Text Pointer Table record.";
        return result;
    }
    if (!InListedRange(pointer)) {
        result.error = PointerRangeMessage();
        return result;
    }
    // The subscript has no check of its own and relies on the null test of EntryAt above.
    TextEntry& entry = EntryTable.entries[static_cast<size_t>(index)];
    const int32_t newPointer = static_cast<int32_t>(pointer);
    // Write first: the table takes the values only when the record holds them.
    std::string error;
    if (!WriteTptEntry(image, entry.location, newPointer, sprite, movement, &error)) {
        result.error = "The Text Pointer Table entry could not be written.\n" + error;
        return result;
    }
    // Compared before the assignment below, which would make the two equal.
    result.pointerChanged = entry.pointer != newPointer;
    entry.pointer = newPointer;
    entry.sprite = sprite;
    entry.movement = movement;
    result.written = true;
    return result;
}

}  // namespace qm
