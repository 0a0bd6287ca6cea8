#pragma once
// The checks a new text passes before it is written over a string: the slips
// that would write broken game code without a word. A code whose group lacks
// its arguments (the game takes them from the characters after it), a text
// that lost the string's END OF STRING or goes on after it, and, as a
// warning only, codes that differ from the string's. Both texts are read
// item by item as the decoder reads bytes, with the control-code table.

#include <string>
#include <string_view>

namespace qm {

class CharTable;

extern const char* const kPreWriteCheckCaption;  // "Pre-Write Check"

enum class PreWriteProblem {
    None,
    IncompleteCode,  // a code's group holds fewer bytes than the code takes
    NoEndCode,       // the string ended with [02] and the text does not
    TextAfterEnd,    // characters or groups after the text's first end code
};

struct PreWriteFinding {
    PreWriteProblem problem = PreWriteProblem::None;
    std::string code;  // the code as its group holds it: "[0A]", "[1C 02]", "[02]"
    int line = 0;      // from 1, as the edit box counts lines (CR LF is one break)
    int column = 0;    // from 1, in characters: the group's "[" or the code's token
    int missing = 0;   // IncompleteCode: the bytes its group lacks
};

// The first code of the string's that the text leaves out, or the first it
// adds, line breaks (00, 01) and waits (03, 13, 14) not counted.
struct CodeChange {
    bool differ = false;
    bool missing = false;  // true: code is missing from the text; false: it was added
    std::string code;      // "[1C 02 05]"
};

struct PreWriteCheck {
    PreWriteFinding finding;  // checks that refuse (or ask): the first one found
    CodeChange codes;         // the warning
    bool Passed() const { return finding.problem == PreWriteProblem::None; }
};

// original: the string's text as the decoder shows it; text: the new one.
// What the original text shows already (an odd string whose text does not
// encode back to its bytes) is not held against the new one. table: the
// character table both are shown through (UTF-8 texts), if any.
PreWriteCheck CheckBeforeWriting(std::string_view original, std::string_view text,
                                 const CharTable* table = nullptr);

// The window's words: "The code [0A] at line 1, column 12 needs 4 more bytes
// in its group." listLine names the string's line in the list.
std::string PreWriteMessage(const PreWriteFinding& finding, int listLine);
// An import report's: "refused: incomplete code [0A] at column 12".
std::string PreWriteRefusal(const PreWriteFinding& finding);
// "warning: codes differ ([1C 02 05] missing)"
std::string CodeChangeWarning(const CodeChange& change);

}  // namespace qm
