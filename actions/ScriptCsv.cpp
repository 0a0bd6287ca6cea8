/*
 * Converts a script to CSV text and back. Writing appends a header and one row per entry to a
 * string. Reading goes through CsvFeed, which drops a byte order mark, cuts the bytes into lines
 * and hands them to libcsv; its callbacks collect cells in CsvReader, which takes the first row as
 * the header and turns later rows into script entries. The first error stops the reading, and
 * Finish must be called after the last bytes to complete the last row and give the verdict.
 */
#include "actions/ScriptCsv.h"

#include <csv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rom/FileReader.h"

namespace qm {

namespace {

// eightBit: the text is an edit text, written as UTF-8; else it is UTF-8 already.
void AppendQuoted(std::string_view text, bool eightBit, std::string& out) {
    // A quote inside the text is doubled, so a"b becomes "a""b". The text is copied in runs
    // between quotes, and the last run reaches to the end because substr clips the length.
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
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

enum Column { IdColumn, RowColumn, SizeColumn, OriginalColumn, TranslationColumn, kColumns };
constexpr const char* kColumnNames[kColumns] = {"id", "row", "size", "original", "translation"};

// Gathers the cells of one row at a time. Once error is set, rows are still cleared but no longer
// read.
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
        // Only the first problem is kept; later ones are often its consequences.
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
        // Cleared even after an error, as an empty list is how Cell recognises the start of a row.
        cells.clear();
    }

    void TakeHeader() {
        header = false;
        columns = static_cast<int>(cells.size());
        std::fill(std::begin(where), std::end(where), -1);
        for (int i = 0; i < columns; ++i) {
            std::string name = cells[static_cast<size_t>(i)];
            // Spaces around a name are dropped. For a name of spaces only, the first erase empties
            // it and the second starts at npos + 1, which is 0.
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            // Case is ignored and the first match wins, so a second "id" column is left unread.
            // Unknown columns are allowed.
            for (int c = 0; c < kColumns; ++c)
                if (where[c] < 0 && strcasecmp(name.c_str(), kColumnNames[c]) == 0) where[c] = i;
        }
        if (where[IdColumn] < 0 || where[OriginalColumn] < 0 || where[TranslationColumn] < 0)
            Fail(rowLine, "the header row must name the columns id, original and translation");
    }

    // Gives -1 for whatever is not a whole number from 0 to INT32_MAX: "", "12x" and "-3" all do.
    // errno is cleared first because strtol sets it on overflow but does not reset it.
    static int32_t Number(const std::string& cell) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(cell.c_str(), &end, 10);
        if (cell.empty() || *end || errno || value < 0 || value > INT32_MAX) return -1;
        return static_cast<int32_t>(value);
    }

    void TakeEntry() {
        // Must come before the cell lookups: the positions in where are valid only for a row as
        // long as the header.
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
        // The id is converted to test that it is UTF-8; the converted form is replaced below by
        // the cell's own bytes.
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
        // row and size are optional columns. If one is absent, the entry keeps its default.
        if (where[RowColumn] >= 0) entry.row = Number(cell(RowColumn));
        if (where[SizeColumn] >= 0) entry.size = Number(cell(SizeColumn));
        script->push_back(std::move(entry));
    }
};

// libcsv calls plain functions, so the reader travels through its user pointer.
void OnCell(void* text, size_t length, void* reader) {
    static_cast<CsvReader*>(reader)->Cell(static_cast<const char*>(text), length);
}
void OnRow(int, void* reader) { static_cast<CsvReader*>(reader)->Row(); }
// RFC 4180: blanks belong to the cell.
int NoSpace(unsigned char) { return 0; }

}  // namespace

void AppendCsvHeader(std::string& out) { out += "id,row,size,original,translation\r\n"; }

// The id is quoted only if it holds a comma, quote or line break, while both texts always are.
// Only the texts may need converting to UTF-8, which utf8 decides.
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
    // 32 covers two numbers of 11 characters, four commas, the quotes around both texts and the
    // line end. Doubled quotes or longer UTF-8 can exceed the estimate, and the string then grows
    // by itself.
    for (const ScriptEntry& entry : script)
        estimate += entry.id.size() + entry.original.size() + entry.translation.size() + 32;
    std::string out;
    out.reserve(estimate);
    AppendCsvHeader(out);
    for (const ScriptEntry& entry : script) AppendCsvRow(entry, out);
    return out;
}

namespace {

// The parser fed the file a piece at a time, so that no more than a piece
// and the row being read are held besides the script.
class CsvFeed {
public:
    CsvFeed(Script* script, bool keepUtf8) {
        script->clear();
        reader_.script = script;
        reader_.keepUtf8 = keepUtf8;
        // Strict mode makes a stray quote an error, and CSV_STRICT_FINI does the same for a quoted
        // cell still open at the end.
        started_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
        if (started_) csv_set_space_func(&parser_, NoSpace);
    }
    ~CsvFeed() {
        if (started_) csv_free(&parser_);
    }
    // The parser owns memory that the destructor frees, so a copy would free it twice.
    CsvFeed(const CsvFeed&) = delete;
    CsvFeed& operator=(const CsvFeed&) = delete;

    bool started() const { return started_; }

    // The next bytes of the text; nothing more is read once a problem is found.
    void Feed(std::string_view bytes) {
        if (!started_) return;
        // A leading byte order mark is skipped, even split between pieces.
        if (head_.size() < 3 && !headDone_) {
            // Pieces can be of any length: after EF, a piece of BB BF 69 adds two bytes to head_,
            // the mark is dropped and 69 goes on to the parser.
            const size_t take = std::min(bytes.size(), 3 - head_.size());
            head_.append(bytes.data(), take);
            bytes.remove_prefix(take);
            if (head_.size() < 3) return;
            headDone_ = true;
            if (head_ != "\xEF\xBB\xBF") Lines(head_);
        }
        Lines(bytes);
    }

    // After the last bytes: true with the script read, else false with *error.
    bool Finish(std::string* error) {
        if (!started_) {
            *error = "the CSV reader could not start";
            return false;
        }
        // A text shorter than three bytes is still waiting in head_ and reaches the parser only
        // here.
        if (!headDone_) {
            headDone_ = true;
            Lines(head_);
        }
        // csv_fini also delivers a last row that has no line end, so it has to run before the
        // header and the ids are checked.
        if (reader_.error.empty() && csv_fini(&parser_, OnCell, OnRow, &reader_) != 0)
            reader_.Fail(reader_.rowLine, "a quoted cell is never closed");
        if (reader_.error.empty() && reader_.header) reader_.Fail(1, "the file has no header row");
        if (reader_.error.empty()) reader_.error = FindRepeatedId(*reader_.script);
        if (!reader_.error.empty()) {
            *error = reader_.error;
            // Entries read before the problem are dropped, so a caller gets the whole script or an
            // empty one.
            reader_.script->clear();
            return false;
        }
        return true;
    }

private:
    // Fed a line at a time, so that a problem can name its line.
    void Lines(std::string_view text) {
        size_t at = 0;
        while (at < text.size() && reader_.error.empty()) {
            // A line end counts once a byte after it comes.
            if (afterNewline_) ++reader_.line;
            afterNewline_ = false;
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
            // csv_parse stops early on an error, so a count below the length given is the sign of
            // one.
            if (csv_parse(&parser_, text.data() + at, end - at, OnCell, OnRow, &reader_) !=
                end - at) {
                reader_.Fail(reader_.line,
                             csv_error(&parser_) == CSV_EPARSE
                                 ? "a quote inside a cell that does not start with one, "
                                   "or text after a closing quote"
                                 : csv_strerror(csv_error(&parser_)));
            }
            at = end;
            afterNewline_ = newline != std::string_view::npos;
        }
    }

    csv_parser parser_;
    bool started_ = false;
    CsvReader reader_;
    std::string head_;  // the first three bytes, until they are known not to be a mark
    bool headDone_ = false;
    bool afterNewline_ = false;
};

}  // namespace

bool ParseCsv(std::string_view text, Script* script, std::string* error, bool keepUtf8) {
    // The whole text goes in as a single piece. error must not be null, as Finish writes through
    // it unchecked.
    CsvFeed feed(script, keepUtf8);
    feed.Feed(text);
    return feed.Finish(error);
}

bool ReadCsv(const std::string& path, Script* script, std::string* error, bool keepUtf8) {
    // Cleared before the open, so that a file that cannot be opened leaves an empty script as
    // well.
    script->clear();
    ReadableFile file;
    if (const Result opened = file.Open(path, kScriptFileLimit); !opened.ok) {
        *error = opened.message;
        return false;
    }
    CsvFeed feed(script, keepUtf8);
    if (const Result read = file.ReadPieces([&](std::string_view piece) { feed.Feed(piece); });
        !read.ok) {
        *error = read.message;
        // Pieces fed before the read failed may already have added entries.
        script->clear();
        return false;
    }
    if (!feed.Finish(error)) {
        *error = "Cannot read " + path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace qm
