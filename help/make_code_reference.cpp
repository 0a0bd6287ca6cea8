// Writes the help's control-code reference from the interpreter's own table,
// so the guide and the Details window never disagree.
// Usage: quillmark-help-codes TEMPLATE OUTPUT

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "text/ControlCodes.h"

namespace {

const char* const kMarker = "@CONTROL_CODE_TABLE@";

// Keeps the low byte only, so -1 would print as FF; callers test for a negative sub-code first.
std::string Hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%.2X", value & 0xFF);
    return text;
}

// Works character by character on the input, so the ampersands it adds are not escaped again.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Both kinds of negative sub-code, none and any, add nothing here. Code 1C with sub-code 02 and
// one argument reads [1C 02 a1].
std::string Group(const qm::ControlCodeRow& row) {
    std::string group = "[" + Hex2(row.code);
    if (row.subCode >= 0) group += " " + Hex2(row.subCode);
    for (int i = 1; i <= qm::ArgumentCount(row); ++i)
        group += " <var>a" + std::to_string(i) + "</var>";
    return group + "]";
}

// The description with each "%.2X" named by the argument that fills it.
std::string Description(const qm::ControlCodeRow& row) {
    const std::string format = row.description;
    const char* fill = row.fill;
    std::string out;
    std::string plain;
    for (size_t i = 0; i < format.size(); ++i) {
        // fill holds one digit for each placeholder, in order of appearance: "A %.2X B %.2X" with
        // fill "21" becomes "A a2 B a1". Once fill is used up, a further placeholder stays as
        // plain text. Text is collected in plain so that it gets escaped while the tags around
        // argument names do not.
        if (format.compare(i, 4, "%.2X") == 0 && *fill) {
            out += Escape(plain);
            plain.clear();
            out += "<var>a";
            out += *fill++;
            out += "</var>";
            // Three here and one from the loop step over the four characters of the placeholder.
            i += 3;
        } else {
            plain += format[i];
        }
    }
    return out + Escape(plain);
}

std::string Notes(const qm::ControlCodeRow& row) {
    if (row.subCode == qm::kAnySubCode)
        return "Any sub-code not listed above; takes no bytes after the code, so the sub-code "
               "byte is read again as the next item.";
    // Bytes the description leaves out, such as the first byte of PLAY MUSIC.
    const std::string fill = row.fill;
    std::string unused;
    // With two arguments and fill "2", the note is "a1 is not shown." The search is for a single
    // digit, so it holds for argument numbers up to 9.
    for (int i = 1; i <= qm::ArgumentCount(row); ++i) {
        if (fill.find(static_cast<char>('0' + i)) == std::string::npos)
            unused += (unused.empty() ? "a" : ", a") + std::to_string(i);
    }
    std::string notes;
    if (row.code == 0x02) notes = "Ends the string.";
    if (!unused.empty()) notes += std::string(notes.empty() ? "" : " ") + unused + " is not shown.";
    return notes;
}

std::string Table() {
    std::ostringstream out;
    out << "<table>\n<tr><th>Code</th><th>Sub-code</th>"
           "<th>Bytes after the code, sub-code included</th>"
           "<th>In the edit text</th><th>Interpreter description</th><th>Notes</th></tr>\n";
    for (int i = 0; i < qm::ControlCodeTableSize; ++i) {
        const qm::ControlCodeRow& row = qm::ControlCodeTable[i];
        // Sub-code 0 is a real one and prints as 00; only negative values mean any other or none.
        const std::string sub = row.subCode >= 0                 ? Hex2(row.subCode)
                                : row.subCode == qm::kAnySubCode ? "any other"
                                                                 : "";
        // Cells from Hex2, Group and Notes hold no table text that needs escaping; Description
        // escapes its own.
        out << "<tr><td class=\"hex\">" << Hex2(row.code) << "</td><td class=\"hex\">" << sub
            << "</td><td>" << row.n << "</td><td class=\"hex\">" << Group(row) << "</td><td>"
            << Description(row) << "</td><td>" << Notes(row) << "</td></tr>\n";
    }
    out << "</table>\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quillmark-help-codes TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "quillmark-help-codes: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string page = buffer.str();
    // Looked for before the output is opened, so a template without the marker leaves an earlier
    // output file as it was. Only the first marker is replaced.
    const size_t at = page.find(kMarker);
    if (at == std::string::npos) {
        std::cerr << "quillmark-help-codes: " << argv[1] << " has no " << kMarker << "\n";
        return 1;
    }
    page.replace(at, std::string(kMarker).size(), Table());

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    // Closing flushes the buffer, so the test below also catches a write that fails only at that
    // point, such as on a full disk.
    out.close();
    if (!out) {
        std::cerr << "quillmark-help-codes: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
