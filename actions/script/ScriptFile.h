#pragma once
// Script files by format: which format a file name implies, and reading and
// writing a script whichever it is.

#include <string>

#include "actions/script/Script.h"
#include "actions/script/ScriptPo.h"

namespace qm {

enum class ScriptFormat { Po, Csv };

// ".csv" (any case) is CSV; every other name is PO.
ScriptFormat ScriptFormatForPath(const std::string& path);
// "po" or "csv"; false for any other name.
[[nodiscard]] bool ParseScriptFormat(const std::string& name, ScriptFormat* format);

// The file's text in the format; failed when it cannot be made.
[[nodiscard]] Valued<std::string> FormatScript(const Script& script, ScriptFormat format,
                                               const PoHeader& header);

// A filled listing's export: entries are its table, the dictionary loaded;
// the session's character table, if any, decodes them and is named in a PO
// header.
// CSV goes out row by row; PO needs the whole script for the library.
struct [[nodiscard]] ScriptTextResult : Result {
    std::string text;  // the file's text when ok
};
[[nodiscard]] ScriptTextResult ExportScript(Session& session, ListingMode mode,
                                            const std::vector<TextEntry>& entries,
                                            ScriptFormat format, const PoHeader& header);

// Writes text to path through FileWriter, so a failed write leaves an
// existing file as it was and no link is written through. A path that is
// the open image, through any name or link, is refused.
[[nodiscard]] Result SaveScriptFile(const std::string& path, const std::string& text,
                                    const RomImage& image);
// The same with no image open.
[[nodiscard]] Result SaveScriptFile(const std::string& path, const std::string& text);

// ReadPo or ReadCsv, keepUtf8 as they take it (a CSV file records no table).
[[nodiscard]] ScriptRead ReadScriptFile(const std::string& path, ScriptFormat format,
                                        bool keepUtf8 = false);
// The same an entry at a time, for work that need not hold them all
// (ForEachCsvEntry, with repeats in place of FindRepeatedId); a PO file is
// read whole by its library first, then given entry by entry.
struct [[nodiscard]] ScriptVisitResult : Result {
    std::string characterTable;  // as ScriptRead's
};
[[nodiscard]] ScriptVisitResult ForEachScriptFileEntry(const std::string& path, ScriptFormat format,
                                                       bool keepUtf8, const ScriptVisit& visit,
                                                       const RepeatCheck& repeats);

// The warning an import of a PO file gives when the character table it was
// exported with (exported, its X-Character-Table; empty: none) is not the
// one in use (table; null: none); empty when they agree, and for CSV.
std::string CharacterTableWarning(ScriptFormat format, const std::string& exported,
                                  const CharTable* table);

}  // namespace qm
