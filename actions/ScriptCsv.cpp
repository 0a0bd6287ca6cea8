#include "actions/ScriptCsv.h"

#include <csv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// eightBit: the text is an edit text, written as UTF-8; else it is UTF-8 already.
void AppendQuoted(std::string_view text, bool eightBit, std::string& out) {
    out += '"';
    for (size_t from = 0;;) {
        const size_t quote = text.find('"', from);
        const std::string_view run = text.substr(from, quote - from);
        if (eightBit)
            AppendEightBitAsUtf8(run, out);
        else
            out += run;
        if (quote == std::string_view::npos) break;
        out += "\"\"";
        from = quote + 1;
    }
    out += '"';
}

void AppendNumber(int32_t value, std::string& out) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

enum Column { IdColumn, RowColumn, SizeColumn, OriginalColumn, TranslationColumn, kColumns };
constexpr const char* kColumnNames[kColumns] = {"id", "row", "size", "original", "translation"};

struct CsvReader {
    Script* script = nullptr;
    bool keepUtf8 = false;
    std::string error;
    int line = 1;     // the physical line being fed
    int rowLine = 1;  // where the row being read began
    bool header = true;
    int columns = 0;           // cells the header row has
    int where[kColumns] = {};  // the cell of each known column, -1 absent
    std::vector<std::string> cells;

    void Fail(int at, const std::string& what) {
        if (error.empty()) error = "line " + std::to_string(at) + ": " + what;
    }

    void Cell(const char* text, size_t length) {
        if (cells.empty()) {
            // A cell ends on the line the parser is at; a quoted one may
            // have begun lines before.
            rowLine = line - static_cast<int>(std::count(text, text + length, '\n'));
        }
        cells.emplace_back(text ? text : "", text ? length : 0);
    }

    void Row() {
        if (error.empty()) header ? TakeHeader() : TakeEntry();
        cells.clear();
    }

    void TakeHeader() {
        header = false;
        columns = static_cast<int>(cells.size());
        std::fill(std::begin(where), std::end(where), -1);
        for (int i = 0; i < columns; ++i) {
            std::string name = cells[static_cast<size_t>(i)];
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            for (int c = 0; c < kColumns; ++c)
                if (where[c] < 0 && strcasecmp(name.c_str(), kColumnNames[c]) == 0) where[c] = i;
        }
        if (where[IdColumn] < 0 || where[OriginalColumn] < 0 || where[TranslationColumn] < 0)
            Fail(rowLine, "the header row must name the columns id, original and translation");
    }

    static int32_t Number(const std::string& cell) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(cell.c_str(), &end, 10);
        if (cell.empty() || *end || errno || value < 0 || value > INT32_MAX) return -1;
        return static_cast<int32_t>(value);
    }

    void TakeEntry() {
        if (static_cast<int>(cells.size()) != columns) {
            Fail(rowLine, std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                              ", but the header row has " + std::to_string(columns));
            return;
        }
        auto cell = [&](Column c) -> const std::string& {
            return cells[static_cast<size_t>(where[c])];
        };
        ScriptEntry entry;
        ForeignCharacter foreign;
        if (!Utf8ToEightBit(cell(IdColumn), &entry.id, &foreign) ||
            !ReadScriptText(cell(OriginalColumn), &entry.original, &foreign, keepUtf8)) {
            Fail(rowLine, "the text is not UTF-8");
            return;
        }
        entry.id = cell(IdColumn);
        entry.originalForeign = foreign.column != 0;
        if (!ReadScriptText(cell(TranslationColumn), &entry.translation, &foreign, keepUtf8)) {
            Fail(rowLine, "the text is not UTF-8");
            return;
        }
        entry.foreignColumn = foreign.column;
        entry.foreignCodePoint = foreign.codePoint;
        entry.utf8 = keepUtf8;
        if (where[RowColumn] >= 0) entry.row = Number(cell(RowColumn));
        if (where[SizeColumn] >= 0) entry.size = Number(cell(SizeColumn));
        script->push_back(std::move(entry));
    }
};

void OnCell(void* text, size_t length, void* reader) {
    static_cast<CsvReader*>(reader)->Cell(static_cast<const char*>(text), length);
}
void OnRow(int, void* reader) { static_cast<CsvReader*>(reader)->Row(); }
// RFC 4180: blanks belong to the cell.
int NoSpace(unsigned char) { return 0; }

}  // namespace

void AppendCsvHeader(std::string& out) { out += "id,row,size,original,translation\r\n"; }

void AppendCsvRow(const ScriptEntry& entry, std::string& out) {
    if (entry.id.find_first_of(",\"\r\n") == std::string::npos)
        out += entry.id;
    else
        AppendQuoted(entry.id, false, out);
    out += ',';
    AppendNumber(entry.row, out);
    out += ',';
    AppendNumber(entry.size, out);
    out += ',';
    AppendQuoted(entry.original, !entry.utf8, out);
    out += ',';
    AppendQuoted(entry.translation, !entry.utf8, out);
    out += "\r\n";
}

std::string FormatCsv(const Script& script) {
    size_t estimate = 64;
    for (const ScriptEntry& entry : script)
        estimate += entry.id.size() + entry.original.size() + entry.translation.size() + 32;
    std::string out;
    out.reserve(estimate);
    AppendCsvHeader(out);
    for (const ScriptEntry& entry : script) AppendCsvRow(entry, out);
    return out;
}

bool ParseCsv(std::string_view text, Script* script, std::string* error, bool keepUtf8) {
    script->clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        *error = "the CSV reader could not start";
        return false;
    }
    csv_set_space_func(&parser, NoSpace);
    CsvReader reader;
    reader.script = script;
    reader.keepUtf8 = keepUtf8;
    // Fed a line at a time, so that a problem can name its line.
    size_t at = 0;
    while (at < text.size() && reader.error.empty()) {
        const size_t newline = text.find('\n', at);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        if (csv_parse(&parser, text.data() + at, end - at, OnCell, OnRow, &reader) != end - at) {
            reader.Fail(reader.line, csv_error(&parser) == CSV_EPARSE
                                         ? "a quote inside a cell that does not start with one, "
                                           "or text after a closing quote"
                                         : csv_strerror(csv_error(&parser)));
        }
        at = end;
        if (newline != std::string_view::npos && end < text.size()) ++reader.line;
    }
    if (reader.error.empty() && csv_fini(&parser, OnCell, OnRow, &reader) != 0)
        reader.Fail(reader.rowLine, "a quoted cell is never closed");
    csv_free(&parser);
    if (reader.error.empty() && reader.header) reader.Fail(1, "the file has no header row");
    if (reader.error.empty()) reader.error = FindRepeatedId(*script);
    if (!reader.error.empty()) {
        *error = reader.error;
        script->clear();
        return false;
    }
    return true;
}

bool ReadCsv(const std::string& path, Script* script, std::string* error, bool keepUtf8) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file);
    const int err = errno;
    std::fclose(file);
    if (failed) {
        *error = "Cannot read " + path + ": " + std::strerror(err);
        return false;
    }
    if (!ParseCsv(text, script, error, keepUtf8)) {
        *error = "Cannot read " + path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace qm
