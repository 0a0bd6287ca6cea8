#pragma once
// The pointer-table entry editor's parsing, validation and write.

#include <cstdint>
#include <string>

#include "actions/Session.h"
#include "index/EntryTable.h"
#include "rom/Positions.h"
#include "rom/Result.h"

namespace qm {

// "%X" of the pointer, as the editor shows it.
std::string FormatTptPointer(SnesAddress pointer);
// Parsed as strtoul in base 16 parses: blanks, sign, "0x", digits of either
// case up to the first other character; no digits gives 0.
uint32_t ParseTptPointer(const std::string& text);

constexpr int kTptPointerMaxChars = 6;
constexpr int kTptSpriteMax = 463;
constexpr int kTptMovementMax = 255;

// The dialog framework's wording for the three checks, kept here so the
// window and quillmark-cli say the same.
std::string MaxCharsMessage(int limit);              // "Please enter no more than 6 characters."
extern const char* const kEnterIntegerMessage;       // "Please enter an integer."
std::string IntegerRangeMessage(int low, int high);  // "Please enter an integer between 0 and 463."
// The pointer's own checks, in the same words: "Please enter a hexadecimal
// number." and "Please enter a hexadecimal number between C51B12 and FFFFFF."
extern const char* const kEnterHexMessage;
std::string PointerRangeMessage();

// The pointers whose string the pointer table listing lists: the valid text
// range as SNES addresses. A record pointing elsewhere drops out of the
// listing, where no command could reach it again.
constexpr uint32_t kTptPointerFirst = 0xC51B12;
constexpr uint32_t kTptPointerLast = 0xFFFFFF;

// The editor's fields.
enum class TptField { None, Pointer, Sprite, Movement };

// "pointer", "sprite", "movement"; "" for None.
const char* TptFieldName(TptField field);

// ok when every field passed; else the first field that failed, in order,
// and the standard wording for that check as the message.
struct [[nodiscard]] TptValidation : Result {
    TptField failed = TptField::None;
    uint32_t pointer = 0;
    int32_t sprite = 0;
    int32_t movement = 0;
};

// Checks in the order pointer (at most 6 characters, hexadecimal digits only,
// within the listed range), sprite (a whole number 0 to 463), movement (0 to
// 255); the first failure ends the checks.
TptValidation ValidateTptFields(const std::string& pointer, const std::string& sprite,
                                const std::string& movement);

extern const char* const kTptWriteErrorCaption;  // "Write Error"

// ok when the record was written.
struct [[nodiscard]] TptEditResult : Result {
    bool pointerChanged = false;
};

// Stores the fields into the session's EntryTable entry index and writes its
// record; a pointer outside the listed range is refused and nothing is written.
TptEditResult ApplyTptEdit(Session& session, int index, const TptFields& fields);

}  // namespace qm
