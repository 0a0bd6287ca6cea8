#include "actions/edit/PreWriteCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "text/CharTable.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "text/Hex.h"

namespace qm {

const char* const kPreWriteCheckCaption = "Pre-Write Check";

namespace {

// One encoded byte and where the text holds it.
struct Byte {
    // Left unset, so that a text's bytes are made room for without zeroing
    // them first.
    Byte() {}  // NOLINT(modernize-use-equals-default): = default would zero them in a vector
    Byte(uint8_t v, int r, int l, int c) : value(v), run(r), line(l), column(c) {}
    uint8_t value;
    int run;   // the run of adjacent groups it came from; -1 for a character
    int line;  // of its token, or of the group's "[" for a group's first byte
    int column;
};

// The text's bytes as EncodeText makes them, each with its place. Groups
// with no character between them are one run: the decoder shows a code and
// its arguments as one group, but a user may split it.
// Through a table every letter outside groups is one character byte
// whatever its UTF-8 length, and a line break under *00 is the code 00.
std::vector<Byte> EncodeWithPlaces(std::string_view text, const CharTable* table) {
    // A character gives at most one byte: the bytes are put in place, and
    // the rest cut off at the end.
    std::vector<Byte> bytes(text.size());
    size_t count = 0;
    const auto put = [&bytes, &count](Byte b) { bytes[count++] = b; };
    int line = 1, column = 0, run = -1, runs = 0;
    bool lastWasGroup = false;
    size_t i = 0;
    // Advances over one character, counting lines as the edit box does.
    const auto step = [&]() {
        const char c = text[i++];
        ++column;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
            ++line;
            column = 0;
        }
        if (table)  // a character's UTF-8 continuation bytes
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    };
    while (i < text.size()) {
        if (text[i] != '[') {
            const int at = column + 1;
            const bool lineBreak = text[i] == '\r' || text[i] == '\n';
            if (table && lineBreak && table->LineBreaks())
                put({0x00, runs++, line, at});
            else if (table)
                put({0x50, -1, line, at});
            else
                put({static_cast<uint8_t>(static_cast<unsigned char>(text[i]) + 0x30), -1, line,
                     at});
            step();
            lastWasGroup = false;
            continue;
        }
        if (!lastWasGroup) run = runs++;
        lastWasGroup = true;
        const int openLine = line, openColumn = column + 1;
        bool first = true;
        step();  // "["
        while (i < text.size() && text[i] != ']') {
            if (text[i] == ' ') {
                step();
                continue;
            }
            const int tokenLine = line, tokenColumn = column + 1;
            uint32_t value = 0;
            while (i < text.size() && text[i] != ' ' && text[i] != ']') {
                value = value * 16u + static_cast<uint32_t>(HexDigitValue(text[i]));
                step();
            }
            put({static_cast<uint8_t>(value & 0xFF), run, first ? openLine : tokenLine,
                 first ? openColumn : tokenColumn});
            first = false;
        }
        if (i < text.size()) step();  // "]"
    }
    bytes.resize(count);
    return bytes;
}

// The bytes as a group: "[1C 02 05]".
std::string Group(const std::vector<Byte>& bytes, size_t from, size_t to) {
    std::string text = "[";
    for (size_t k = from; k < to; ++k) {
        if (k > from) text += ' ';
        char digits[2];
        PutHex(digits, bytes[k].value);
        text.append(digits, 2);
    }
    return text + "]";
}

bool IsBreakOrWait(uint8_t code) {
    return code == 0x00 || code == 0x01 || code == 0x03 || code == 0x13 || code == 0x14;
}

// One code of a text: bytes [from, to) of its reading.
struct CodeSpan {
    size_t from, to;
};

// What a text holds, read item by item as the decoder reads them.
struct Reading {
    std::vector<PreWriteFinding> incomplete;  // in text order
    bool hasEnd = false;
    bool textAfterEnd = false;
    PreWriteFinding end;  // the first end code's place
    std::vector<Byte> bytes;
    std::vector<CodeSpan> codes;  // the codes check 3 compares

    bool Same(const CodeSpan& a, const Reading& other, const CodeSpan& b) const {
        return a.to - a.from == b.to - b.from &&
               std::equal(bytes.begin() + static_cast<long>(a.from),
                          bytes.begin() + static_cast<long>(a.to),
                          other.bytes.begin() + static_cast<long>(b.from),
                          [](const Byte& x, const Byte& y) { return x.value == y.value; });
    }
};

// ClassifyByte's answers, looked up here byte by byte without a call.
const std::array<ByteClass, 256> kClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int b = 0; b < 256; ++b)
        classes[static_cast<size_t>(b)] = ClassifyByte(static_cast<uint8_t>(b));
    return classes;
}();

Reading Read(std::string_view text, const CharTable* table) {
    Reading reading;
    reading.bytes = EncodeWithPlaces(text, table);
    const std::vector<Byte>& bytes = reading.bytes;
    const size_t n = bytes.size();
    int endsRun = -1;  // the run whose end runEnd is
    size_t runEnd = 0;
    for (size_t i = 0; i < n;) {
        const uint8_t b = bytes[i].value;
        const ByteClass kind = table ? table->Class(b) : kClasses[b];
        if (kind == ByteClass::Character) {
            ++i;
            continue;
        }
        if (kind == ByteClass::DictionaryRef) {
            i += 2;
            continue;
        }
        // The bytes the code takes, its sub-code picking its row as in the
        // decoder. A family code at the very end has its sub-code still to
        // come, unless every sub-code it could meet takes nothing (MENU).
        size_t length = 1;
        if (HasSubCode(b) && i + 1 >= n) {
            const ControlCodeRow* any = FindControlCode(b, 0xFF);
            if (!(any && any->subCode == kAnySubCode && any->n == 0)) length = 2;
        } else {
            const ControlCodeRow* row =
                FindControlCode(b, HasSubCode(b) ? bytes[i + 1].value : kNoSubCode);
            length += row ? static_cast<size_t>(row->n) : 0;
        }
        // A run's end is found once: a run of a thousand codes would
        // otherwise be walked a thousand times.
        if (bytes[i].run >= 0 && bytes[i].run != endsRun) {
            endsRun = bytes[i].run;
            runEnd = i + 1;
            while (runEnd < n && bytes[runEnd].run == endsRun) ++runEnd;
        }
        if (bytes[i].run >= 0 && i + length > runEnd) {
            PreWriteFinding found;
            found.problem = PreWriteProblem::IncompleteCode;
            found.code = Group(bytes, i, runEnd);
            found.line = bytes[i].line;
            found.column = bytes[i].column;
            found.missing = static_cast<int>(i + length - runEnd);
            reading.incomplete.push_back(found);
        }
        if (!IsBreakOrWait(b)) reading.codes.push_back({i, std::min(i + length, n)});
        if (b == 0x02) {
            reading.hasEnd = true;
            reading.textAfterEnd = i + length < n;
            reading.end.problem = PreWriteProblem::TextAfterEnd;
            reading.end.code = "[02]";
            reading.end.line = bytes[i].line;
            reading.end.column = bytes[i].column;
            return reading;
        }
        i += length;
    }
    return reading;
}

CodeChange CompareCodes(const Reading& before, const Reading& after) {
    const std::vector<CodeSpan>& was = before.codes;
    const std::vector<CodeSpan>& now = after.codes;
    const auto group = [](const Reading& r, const CodeSpan& c) {
        return Group(r.bytes, c.from, c.to);
    };
    CodeChange change;
    size_t k = 0;
    while (k < was.size() && k < now.size() && before.Same(was[k], after, now[k])) ++k;
    if (k == was.size() && k == now.size()) return change;
    change.differ = true;
    if (k == now.size()) {
        change.missing = true;
        change.code = group(before, was[k]);
    } else if (k == was.size()) {
        change.code = group(after, now[k]);
    } else {
        // A code put in before the string's next one is added; else that one is missing.
        const bool laterThere =
            std::any_of(now.begin() + static_cast<long>(k) + 1, now.end(),
                        [&](const CodeSpan& c) { return after.Same(c, before, was[k]); });
        change.missing = !laterThere;
        change.code = laterThere ? group(after, now[k]) : group(before, was[k]);
    }
    return change;
}

bool SameIncomplete(const PreWriteFinding& a, const PreWriteFinding& b) {
    return a.code == b.code && a.missing == b.missing;
}

std::string Place(const PreWriteFinding& finding, bool alwaysLine) {
    std::string text = "at ";
    if (alwaysLine || finding.line != 1) text += "line " + std::to_string(finding.line) + ", ";
    return text + "column " + std::to_string(finding.column);
}

}  // namespace

PreWriteCheck CheckBeforeWriting(std::string_view original, std::string_view text,
                                 const CharTable* table) {
    const Reading before = Read(original, table);
    const Reading after = Read(text, table);
    PreWriteCheck check;
    for (const PreWriteFinding& found : after.incomplete) {
        const bool shared =
            std::any_of(before.incomplete.begin(), before.incomplete.end(),
                        [&](const PreWriteFinding& old) { return SameIncomplete(old, found); });
        if (!shared) {
            check.finding = found;
            break;
        }
    }
    if (check.Passed() && before.hasEnd && !after.hasEnd) {
        check.finding.problem = PreWriteProblem::NoEndCode;
        check.finding.code = "[02]";
    }
    if (check.Passed() && after.textAfterEnd && !before.textAfterEnd) check.finding = after.end;
    check.codes = CompareCodes(before, after);
    return check;
}

std::string PreWriteMessage(const PreWriteFinding& finding, int listLine) {
    const std::string line = "Line " + std::to_string(listLine);
    switch (finding.problem) {
        case PreWriteProblem::None:
            return {};
        case PreWriteProblem::IncompleteCode:
            return "The code " + finding.code + " " + Place(finding, true) + " needs " +
                   std::to_string(finding.missing) +
                   (finding.missing == 1 ? " more byte" : " more bytes") + " in its group.";
        case PreWriteProblem::NoEndCode:
            return line +
                   " does not end with [02] as the string did: the game would read on into the "
                   "bytes after it.";
        case PreWriteProblem::TextAfterEnd:
            return line + " has text after its end code [02] " + Place(finding, true) +
                   ", which the game never shows.";
    }
    return {};
}

std::string PreWriteRefusal(const PreWriteFinding& finding) {
    switch (finding.problem) {
        case PreWriteProblem::None:
            return {};
        case PreWriteProblem::IncompleteCode:
            return "refused: incomplete code " + finding.code + " " + Place(finding, false);
        case PreWriteProblem::NoEndCode:
            return "refused: no end code";
        case PreWriteProblem::TextAfterEnd:
            return "refused: text after the end code [02] " + Place(finding, false);
    }
    return {};
}

std::string CodeChangeWarning(const CodeChange& change) {
    if (!change.differ) return {};
    return "warning: codes differ (" + change.code + (change.missing ? " missing)" : " added)");
}

}  // namespace qm
