/*
 * Picks the PO or CSV code for a ScriptFormat and puts finished text on disk. ExportScript and
 * FormatScript only make the text; storing it is a separate call to SaveScriptFile, so a failed
 * conversion need not touch any file. Failures come back as false or a result that is not ok, with
 * a message.
 */
#include "actions/ScriptFile.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "actions/ScriptCsv.h"

namespace qm {

ScriptFormat ScriptFormatForPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot in a directory name does not count: "a.csv/notes" is PO.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        strcasecmp(path.c_str() + dot, ".csv") == 0)
        return ScriptFormat::Csv;
    return ScriptFormat::Po;
}

bool ParseScriptFormat(const std::string& name, ScriptFormat* format) {
    if (name == "po")
        *format = ScriptFormat::Po;
    else if (name == "csv")
        *format = ScriptFormat::Csv;
    else
        return false;
    return true;
}

bool FormatScript(const Script& script, ScriptFormat format, const PoHeader& header,
                  std::string* out, std::string* error) {
    if (format == ScriptFormat::Csv) {
        *out = FormatCsv(script);
        return true;
    }
    return FormatPo(script, header, out, error);
}

ScriptTextResult ExportScript(Session& session, ListingMode mode,
                              const std::vector<TextEntry>& entries, ScriptFormat format,
                              const PoHeader& header) {
    ScriptTextResult result;
    if (format == ScriptFormat::Po) {
        result.ok =
            FormatPo(BuildScript(session, mode, entries), header, &result.text, &result.message);
        return result;
    }
    std::string& out = result.text;
    out.reserve(entries.size() * 40 + 64);  // a guess: growing a 30 MB text costs copies
    AppendCsvHeader(out);
    ForEachScriptEntry(session, mode, entries,
                       [&out](const ScriptEntry& entry) { AppendCsvRow(entry, out); });
    result.ok = true;
    return result;
}

bool SaveScriptFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string temporary = path + ".part";
    // For failures once the temporary file exists: it is removed again.
    auto fail = [&](const std::string& what, int err) {
        *error = what + ": " + std::strerror(err);
        std::remove(temporary.c_str());
        return false;
    };
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = "Cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;
    // fwrite may only fill the buffer; the flush makes a full disk show up here, before the
    // rename.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // Kept because fclose, which must run either way, may change errno.
    const int writeErr = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    // If the write went well, the failure is fclose's and errno holds its reason.
    if (!written || !closed) return fail("Cannot write " + path, written ? errno : writeErr);
    // path itself is touched only here, once the temporary file is complete; rename replaces an
    // existing file in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("Cannot replace " + path, errno);
    return true;
}

bool ReadScriptFile(const std::string& path, ScriptFormat format, Script* script,
                    std::string* error) {
    return format == ScriptFormat::Csv ? ReadCsv(path, script, error) : ReadPo(path, script, error);
}

}  // namespace qm
