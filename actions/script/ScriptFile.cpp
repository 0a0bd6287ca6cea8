/*
 * Routes each script operation to the PO or the CSV code by a ScriptFormat, and gives callers one
 * result shape for both. Export runs from a listing's entries to a text in memory, which the save
 * functions then write in a separate step. Reading goes the other way, either into a whole script
 * or through a visitor. Nothing is kept between calls.
 */
#include "actions/script/ScriptFile.h"

#include <strings.h>

#include <utility>

#include "actions/script/ScriptCsv.h"
#include "actions/script/ScriptPo.h"
#include "rom/FileWriter.h"
#include "text/CharTable.h"

namespace qm {

ScriptFormat ScriptFormatForPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // The last dot counts only after the last slash: in "out.csv/script" the dot is at 3 and the
    // slash at 7, so the name has no extension and falls to PO.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        strcasecmp(path.c_str() + dot, ".csv") == 0)
        return ScriptFormat::Csv;
    return ScriptFormat::Po;
}

// Matches exact lower case, unlike the extension test above; on false, *format keeps its old
// value.
bool ParseScriptFormat(const std::string& name, ScriptFormat* format) {
    if (name == "po")
        *format = ScriptFormat::Po;
    else if (name == "csv")
        *format = ScriptFormat::Csv;
    else
        return false;
    return true;
}

Valued<std::string> FormatScript(const Script& script, ScriptFormat format,
                                 const PoHeader& header) {
    if (format == ScriptFormat::Csv) {
        Valued<std::string> made;
        made.ok = true;
        made.value = FormatCsv(script);
        return made;
    }
    return FormatPo(script, header);
}

ScriptTextResult ExportScript(Session& session, ListingMode mode,
                              const std::vector<TextEntry>& entries, ScriptFormat format,
                              const PoHeader& header) {
    ScriptTextResult result;
    if (format == ScriptFormat::Po) {
        // A copy, since header is const. Without a session table, the caller's characterTable goes
        // out unchanged.
        PoHeader named = header;
        if (session.Table) named.characterTable = session.Table->Name();
        Valued<std::string> made = FormatPo(BuildScript(session, mode, entries), named);
        result.ok = made.ok;
        result.message = std::move(made.message);
        result.text = std::move(made.value);
        return result;
    }
    std::string& out = result.text;
    // 1000 entries reserve 40,064 bytes; longer texts still fit, as the string grows.
    out.reserve(entries.size() * 40 + 64);  // a guess: growing a 30 MB text costs copies
    AppendCsvHeader(out);
    ForEachScriptEntry(session, mode, entries,
                       [&out](const ScriptEntry& entry) { AppendCsvRow(entry, out); });
    result.ok = true;
    return result;
}

Result SaveScriptFile(const std::string& path, const std::string& text, const RomImage& image) {
    FileWriterOptions options;
    options.image = &image;
    return WriteWholeFile(path, text, options);
}

Result SaveScriptFile(const std::string& path, const std::string& text) {
    return WriteWholeFile(path, text);
}

ScriptRead ReadScriptFile(const std::string& path, ScriptFormat format, bool keepUtf8) {
    if (format == ScriptFormat::Po) return ReadPo(path, keepUtf8);
    Valued<Script> csv = ReadCsv(path, keepUtf8);
    // ReadCsv returns another type, so the fields are moved singly; characterTable stays empty.
    ScriptRead read;
    read.ok = csv.ok;
    read.message = std::move(csv.message);
    read.value = std::move(csv.value);
    return read;
}

ScriptVisitResult ForEachScriptFileEntry(const std::string& path, ScriptFormat format,
                                         bool keepUtf8, const ScriptVisit& visit,
                                         const RepeatCheck& repeats) {
    ScriptVisitResult result;
    if (format == ScriptFormat::Csv) {
        // Assigns only the Result base, leaving characterTable empty. Entries may already have
        // reached visit when this comes back failed.
        static_cast<Result&>(result) = ForEachCsvEntry(path, keepUtf8, visit, repeats);
        return result;
    }
    ScriptRead read = ReadPo(path, keepUtf8);
    result.ok = read.ok;
    result.message = std::move(read.message);
    result.characterTable = std::move(read.characterTable);
    // Unlike CSV, a failed PO read visits nothing. The entries are this call's own, so visit may
    // move their texts out.
    if (read.ok)
        for (ScriptEntry& entry : read.value) visit(entry);
    return result;
}

std::string CharacterTableWarning(ScriptFormat format, const std::string& exported,
                                  const CharTable* table) {
    if (format != ScriptFormat::Po) return {};
    // No table becomes an empty name, so a file exported without one agrees with a session that
    // has none.
    const std::string now = table ? table->Name() : std::string();
    if (exported == now) return {};
    const std::string then =
        exported.empty() ? "without a character table" : "with the character table " + exported;
    const std::string used =
        now.empty() ? "no character table is in use now" : now + " is in use now";
    return "The file was exported " + then + ", and " + used +
           ": its letters may stand for other bytes.";
}

}  // namespace qm
