#pragma once
// The characters a text may hold outside its bracketed groups: only those a
// decoded string can hold, blank (0x20) to "z" (0x7A). Any other character
// would encode, by the character mapping, into a control code or a byte the
// game does not draw, so it is refused before anything is written.

#include <string>
#include <string_view>
#include <vector>

#include "rom/Result.h"

namespace qm {

class CharTable;

constexpr unsigned char kFirstShowable = 0x20;  // blank
constexpr unsigned char kLastShowable = 0x7A;   // "z"

struct UnshowableChar {
    bool found = false;
    int line = 0;      // from 1; a line break inside a group still starts a line
    int column = 0;    // from 1, in characters
    std::string name;  // as the user sees it: "a line break", "'é' (U+00E9)"
};

// The first character outside a group that is not blank to "z". The text is
// read as UTF-8 where its bytes form UTF-8, and any other byte as the
// character of the same number (the editor's 8-bit text), so a character is
// named alike whether it came from the window or from a terminal. CR LF is
// one line break.
UnshowableChar FindUnshowableChar(std::string_view text);

// "The game cannot show 'é' (U+00E9) at line 1, column 3.\n..." (UTF-8).
std::string UnshowableCharMessage(const UnshowableChar& found);

// Through a table the text is UTF-8, and a character outside groups is
// written when an entry text matches there, when it is blank to "z" and no
// entry has taken its byte, or when it is a line break under *00. Every
// other one, the first limit of them; more counts those past the limit.
struct UnwritableChars {
    std::vector<UnshowableChar> found;
    int more = 0;
};
UnwritableChars FindUnwritableChars(std::string_view text, const CharTable& table,
                                    size_t limit = 10);

// Whether a text can be written as it stands; its refusal names, without a
// table, what FindUnshowableChar finds, through one every character that
// cannot be written, and the table.
[[nodiscard]] Result CheckWritableText(std::string_view text, const CharTable* table);

}  // namespace qm
