/*
 * Finds the characters of a text that cannot be written to the image and words the refusal. Both
 * scans step through the text by character, keep a line and column, and pass over bracketed
 * groups. Without a table the scan stops at the first bad character; with one it goes on to the
 * end, so that the user can mend the table in one go. The final check picks the scan and turns its
 * finding into a Result.
 */
#include "text/Showable.h"

#include <cstdint>
#include <cstdio>

#include "text/CharTable.h"

namespace qm {

namespace {

// Length of the UTF-8 sequence at text[i] and its code point, or 0 when the
// bytes there are not well-formed UTF-8 of more than one byte.
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* code) {
    // Unsigned, so that bytes from 0x80 up do not turn negative in the comparisons.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    size_t length = 0;
    uint32_t value = 0, least = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of characters below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        // Each byte adds six bits: for C3 A9 the value goes from 3 to 3 << 6 | 0x29 = 0xE9.
        value = value << 6 | (at(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past Unicode's
    // end. On a refusal code stays untouched, and the callers rely on that to keep the raw byte.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

// The reverse of Utf8Sequence: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. It does not
// check for surrogates or values past 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string CodePoint(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

// Invisible characters get words; the rest is shown in quotes.
std::string Name(uint32_t code) {
    if (code == '\r' || code == '\n') return "a line break";
    if (code == '\t') return "a tab";
    if (code == 0xA0) return "a no-break space (U+00A0)";
    // Comes after the line break and tab tests, which would otherwise fall in this range. A lone
    // byte such as 0x85 ends here too, as U+0085.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        return "the control character " + CodePoint(code);
    std::string name = "'";
    AppendUtf8(name, code);
    return name + "' (" + CodePoint(code) + ")";
}

}  // namespace

UnshowableChar FindUnshowableChar(std::string_view text) {
    UnshowableChar result;
    int line = 1, column = 0;
    bool inGroup = false;
    for (size_t i = 0; i < text.size();) {
        // Starts as the raw byte, which stands if Utf8Sequence finds no sequence.
        uint32_t code = static_cast<unsigned char>(text[i]);
        size_t length = code >= 0x80 ? Utf8Sequence(text, i, &code) : 1;
        if (length == 0) length = 1;  // a lone 8-bit byte is its own character
        ++column;
        // A group runs from "[" to the next "]", as the encoder reads it.
        if (inGroup) {
            inGroup = code != ']';
        } else if (code == '[') {
            inGroup = true;
        } else if (code < kFirstShowable || code > kLastShowable) {
            result.found = true;
            result.line = line;
            result.column = column;
            result.name = Name(code);
            return result;
        }
        if (code == '\r' || code == '\n') {
            if (code == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++length;
            ++line;
            column = 0;
        }
        i += length;
    }
    return result;
}

std::string UnshowableCharMessage(const UnshowableChar& found) {
    return "The game cannot show " + found.name + " at line " + std::to_string(found.line) +
           ", column " + std::to_string(found.column) +
           ".\nRaw bytes are written as a bracketed group such as [19].";
}

UnwritableChars FindUnwritableChars(std::string_view text, const CharTable& table, size_t limit) {
    UnwritableChars result;
    int line = 1, column = 0;
    bool inGroup = false;
    for (size_t i = 0; i < text.size();) {
        ++column;
        uint8_t byte = 0;
        // Entry texts are not matched inside a group, where the characters spell raw bytes.
        const size_t matched = inGroup ? 0 : table.LongestMatch(text.substr(i), byte);
        // Continuation bytes add no column: an entry "é" (C3 A9) takes one, an entry "th" two.
        if (matched > 0) {
            // An entry text of several characters takes as many columns.
            for (size_t k = 1; k < matched; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) ++column;
            i += matched;
            continue;
        }
        uint32_t code = static_cast<unsigned char>(text[i]);
        size_t length = code >= 0x80 ? Utf8Sequence(text, i, &code) : 1;
        if (length == 0) length = 1;
        // A break that no entry matched is judged by LineBreaks alone, not by PlainByte.
        const bool lineBreak = code == '\r' || code == '\n';
        if (inGroup) {
            inGroup = code != ']';
        } else if (code == '[') {
            inGroup = true;
        } else if (lineBreak ? !table.LineBreaks() : code >= 0x80 || table.PlainByte(code) < 0) {
            if (result.found.size() < limit) {
                UnshowableChar one;
                one.found = true;
                one.line = line;
                one.column = column;
                one.name = Name(code);
                result.found.push_back(std::move(one));
            } else {
                // Past the limit hits are only counted, but the scan still runs to the end so that
                // the count is complete.
                ++result.more;
            }
        }
        // Done after the report, so an unwritable break is placed at the end of the line it
        // closes.
        if (lineBreak) {
            if (code == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++length;
            ++line;
            column = 0;
        }
        i += length;
    }
    return result;
}

Result CheckWritableText(std::string_view text, const CharTable* table) {
    if (!table) {
        const UnshowableChar found = FindUnshowableChar(text);
        return found.found ? Result::Failed(UnshowableCharMessage(found)) : Result::Done();
    }
    const UnwritableChars unwritable = FindUnwritableChars(text, *table);
    // An empty list means no hits only because the default limit is above 0; with a limit of 0
    // they would show in more alone.
    if (unwritable.found.empty()) return Result::Done();
    std::string message = "With the character table " + table->Name() + ", the game cannot show:";
    for (const UnshowableChar& one : unwritable.found)
        message += "\n" + one.name + " at line " + std::to_string(one.line) + ", column " +
                   std::to_string(one.column);
    // With 13 hits, ten are named and this adds "(and 3 more)".
    if (unwritable.more > 0) message += "\n(and " + std::to_string(unwritable.more) + " more)";
    return Result::Failed(
        message + "\nAdd them to the table, or write raw bytes as a bracketed group such as [19].");
}

}  // namespace qm
