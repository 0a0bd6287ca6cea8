#pragma once
// The script as CSV (RFC 4180) for spreadsheets: a header row "id, row,
// size, original, translation", then one row per entry, UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "actions/script/Script.h"

namespace qm {

// Rows end with CR LF; the two texts are always quoted.
std::string FormatCsv(const Script& script);
// The same row by row: the header row, then one row per entry.
void AppendCsvHeader(std::string& out);
void AppendCsvRow(const ScriptEntry& entry, std::string& out);

// Reads the rows with libcsv. The header row names the columns, in any
// order and with any others beside them; id, original and translation must
// be there. Its separator, a comma, semicolon or tab, is the one that
// splits it into known columns, or the one a first line "sep=;" names (the
// line is skipped). The text is UTF-8, with or without a byte order mark,
// or UTF-16 with one. A row whose cells are all empty is skipped; blanks
// around an identifier are not part of it. Failed, naming the line and with
// no entries, when the text is not CSV, not UTF-8 (or UTF-16), or a row
// does not match the header.
// keepUtf8: the texts stay UTF-8, for a character table (ReadScriptText).
[[nodiscard]] Valued<Script> ParseCsv(std::string_view text, bool keepUtf8 = false);

// ParseCsv on a text that comes in pieces, as a file is read: any piece may
// end inside a line, a cell or a character.
[[nodiscard]] Valued<Script> ParseCsvPieces(const std::vector<std::string_view>& pieces,
                                            bool keepUtf8 = false);

// ParseCsv on a file's contents; the failure names the file.
[[nodiscard]] Valued<Script> ReadCsv(const std::string& path, bool keepUtf8 = false);
// The same an entry at a time, for work that need not hold them all:
// visit gets each as it is read (and may take its texts), and repeats,
// when given, checks the ids at the end, in place of FindRepeatedId.
[[nodiscard]] Result ForEachCsvEntry(const std::string& path, bool keepUtf8,
                                     const ScriptVisit& visit, const RepeatCheck& repeats);

}  // namespace qm
