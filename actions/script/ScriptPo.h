#pragma once
// The script as a Gettext PO file, written and read by libgettextpo: one
// message per entry, msgctxt its identifier, msgid its original, msgstr its
// translation, and the row, size, sprite and movement as extracted comments.
// Byte 04, which no PO text can hold, is written as U+E004 and read back.

#include <string>

#include "actions/script/Script.h"

namespace qm {

struct PoHeader {
    std::string project;              // Project-Id-Version: the image's file name and listing, say
    std::string language;             // Language; empty until a translator chooses one
    std::string date;                 // POT-Creation-Date, "2024-05-01 12:00+0000"; empty: now
    std::string characterTable = {};  // X-Character-Table: the table's file name; empty: none
};

// The PO file's text (UTF-8) for the script; failed when the library
// reported a problem.
[[nodiscard]] Valued<std::string> FormatPo(const Script& script, const PoHeader& header);

// Reads a PO file in any charset gettext knows, and the header's
// X-Character-Table. Failed (the file, the line where the library names
// one, the problem), with no entries, when the file cannot be read, is not
// a valid PO file, or its entries name no string. keepUtf8: the texts stay
// UTF-8, for a character table to write (ReadScriptText).
[[nodiscard]] ScriptRead ReadPo(const std::string& path, bool keepUtf8 = false);

// The extracted comment of one entry: "row 12, 34 bytes, sprite 5, movement 3",
// and whether its text was cut.
std::string PoComment(const ScriptEntry& entry);

}  // namespace qm
