#include "actions/script/ScriptCsv.h"

#include <csv.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "rom/FileReader.h"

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

// Blanks a spreadsheet leaves around a cell's text.
std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

enum Column { IdColumn, RowColumn, SizeColumn, OriginalColumn, TranslationColumn, kColumns };
constexpr const char* kColumnNames[kColumns] = {"id", "row", "size", "original", "translation"};

struct CsvReader {
    const ScriptVisit* take = nullptr;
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
        // A spreadsheet saves the rows it shows below the table, with all
        // their cells empty.
        const bool empty =
            std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
        if (error.empty() && !empty) header ? TakeHeader() : TakeEntry();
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
        entry.id = TrimBlanks(cell(IdColumn));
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
        (*take)(entry);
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

namespace {

bool IsKnownColumn(std::string_view cell) {
    cell = TrimBlanks(cell);
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = cell.substr(1, cell.size() - 2);  // a doubled quote names no column anyway
    for (const char* name : kColumnNames)
        if (cell.size() == std::strlen(name) && strncasecmp(cell.data(), name, cell.size()) == 0)
            return true;
    return false;
}

// The cells of one line split at separator outside quotes: how many, and
// how many of them name a known column.
struct Split {
    int cells = 1;
    int known = 0;
};

Split SplitHeader(std::string_view line, char separator) {
    Split split;
    bool quoted = false;
    size_t from = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (!quoted && line[i] == separator)) {
            if (IsKnownColumn(line.substr(from, i - from))) ++split.known;
            if (i < line.size()) ++split.cells;
            from = i + 1;
        }
    }
    return split;
}

std::string SeparatorName(char separator) {
    return separator == '\t' ? "tabs" : "'" + std::string(1, separator) + "'";
}

constexpr char kSeparators[] = {',', ';', '\t'};

// The separator a first line "sep=;" names, as spreadsheets write it (a
// spreadsheet that shows the line as a cell saves separators after it);
// 0 when the line is not one; '?' with *other for a separator that is none
// of comma, semicolon or tab.
char SepLine(std::string_view line, char* other) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '"') {
        const size_t close = line.find('"', 1);
        if (close == std::string_view::npos) return 0;
        line = line.substr(1, close - 1);  // what follows can only be separators
    }
    if (line.size() < 5 || strncasecmp(line.data(), "sep=", 4) != 0) return 0;
    line.remove_prefix(4);
    if (line == "\\t") return '\t';
    const char separator = line[0];
    if (line.find_first_not_of(separator) != std::string_view::npos) return 0;
    if (std::find(std::begin(kSeparators), std::end(kSeparators), separator) ==
        std::end(kSeparators)) {
        *other = separator;
        return '?';
    }
    return separator;
}

// UTF-16 to UTF-8 a piece at a time: a code unit or a surrogate pair may
// be split between pieces.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    // False at the first code unit that is not UTF-16; out then holds the
    // text before it.
    bool Decode(std::string_view bytes, std::string& out) {
        for (const char byte : bytes) {
            if (odd_ < 0) {
                odd_ = static_cast<unsigned char>(byte);
                continue;
            }
            const unsigned next = static_cast<unsigned char>(byte);
            const unsigned unit = bigEndian_ ? (static_cast<unsigned>(odd_) << 8 | next)
                                             : (next << 8 | static_cast<unsigned>(odd_));
            odd_ = -1;
            uint32_t codePoint = unit;
            if (high_) {
                if (unit < 0xDC00 || unit > 0xDFFF) return false;
                codePoint = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
                high_ = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                high_ = unit;
                continue;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            }
            if (codePoint == '\n') ++newlines_;
            AppendCodePointUtf8(codePoint, out);
        }
        return true;
    }

    // Nothing is left of a character cut short.
    bool complete() const { return odd_ < 0 && !high_; }
    // Where the text decoded so far ends.
    int line() const { return newlines_ + 1; }

private:
    bool bigEndian_;
    int odd_ = -1;       // the first byte of a code unit, or -1
    uint32_t high_ = 0;  // a high surrogate waiting for its low one, or 0
    int newlines_ = 0;
};

// The parser fed the file a piece at a time, so that no more than a piece
// and the row being read are held besides the script. The text is UTF-8,
// or UTF-16 with a byte order mark made UTF-8 as it comes; the lines before
// the header row (sep=, blank) are read here, and the header row decides
// the separator before the parser sees it.
class CsvFeed {
public:
    // Each entry goes to take as it is read; repeats checks the ids at the end.
    CsvFeed(const ScriptVisit& take, bool keepUtf8, RepeatCheck repeats)
        : repeats_(std::move(repeats)) {
        reader_.take = &take;
        reader_.keepUtf8 = keepUtf8;
        started_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
        if (started_) csv_set_space_func(&parser_, NoSpace);
    }
    ~CsvFeed() {
        if (started_) csv_free(&parser_);
    }
    CsvFeed(const CsvFeed&) = delete;
    CsvFeed& operator=(const CsvFeed&) = delete;

    bool started() const { return started_; }

    // The next bytes of the file; nothing more is read once a problem is found.
    void Feed(std::string_view bytes) {
        if (!started_ || !reader_.error.empty()) return;
        // A leading byte order mark, even split between pieces, says the
        // encoding and is skipped.
        if (!headDone_) {
            const size_t take = std::min(bytes.size(), 3 - head_.size());
            head_.append(bytes.data(), take);
            bytes.remove_prefix(take);
            if (head_.size() < 3 && !StartsUtf16()) return;
            HeadDone();
        }
        if (utf16_)
            FromUtf16(bytes);
        else
            Text(bytes);
    }

    // After the last bytes: the script read, or why not.
    Result Finish() {
        if (!started_) return Result::Failed("the CSV reader could not start");
        if (!headDone_ && reader_.error.empty()) HeadDone();
        if (utf16_ && reader_.error.empty() && !utf16_->complete())
            reader_.Fail(utf16_->line(), "the text is not UTF-16");
        if (!settled_ && reader_.error.empty()) {
            // The header row is the last line, with no line end after it.
            if (!pending_.empty() && !ReadLine(pending_.size())) Settle(pending_.size());
        }
        if (reader_.error.empty() && csv_fini(&parser_, OnCell, OnRow, &reader_) != 0)
            reader_.Fail(reader_.rowLine, "a quoted cell is never closed");
        if (reader_.error.empty() && reader_.header) reader_.Fail(1, "the file has no header row");
        if (reader_.error.empty() && repeats_) reader_.error = repeats_().message;
        if (!reader_.error.empty()) return Result::Failed(reader_.error);
        return Result::Done();
    }

private:
    bool StartsUtf16() const {
        return head_.size() >= 2 &&
               (head_.compare(0, 2, "\xFF\xFE") == 0 || head_.compare(0, 2, "\xFE\xFF") == 0);
    }

    void HeadDone() {
        headDone_ = true;
        if (StartsUtf16()) {
            utf16_.emplace(head_[0] == '\xFE');
            FromUtf16(std::string_view(head_).substr(2));
        } else if (head_ != "\xEF\xBB\xBF") {
            Text(head_);
        }
    }

    void FromUtf16(std::string_view bytes) {
        decoded_.clear();
        const bool valid = utf16_->Decode(bytes, decoded_);
        Text(decoded_);
        if (!valid) reader_.Fail(utf16_->line(), "the text is not UTF-16");
    }

    // UTF-8 text: held until the header row is whole, then to the parser.
    void Text(std::string_view text) {
        if (settled_) {
            Lines(text);
            return;
        }
        pending_.append(text);
        // A line ends at a line end outside quotes.
        for (; scanned_ < pending_.size() && !settled_ && reader_.error.empty(); ++scanned_) {
            const char c = pending_[scanned_];
            if (c == '"') quoted_ = !quoted_;
            if (c == '\n' && !quoted_ && !ReadLine(scanned_ + 1)) Settle(scanned_ + 1);
        }
        if (!settled_ && lineStart_ > 0) {
            // The lines dropped are held no longer.
            pending_.erase(0, lineStart_);
            scanned_ -= lineStart_;
            lineStart_ = 0;
        }
    }

    // The line that ends at pending_[end], if it comes before the header
    // row: a sep= line, first, or one with no text (blanks and separators
    // at most). True when it was, and is dropped.
    bool ReadLine(size_t end) {
        std::string_view line(pending_.data() + lineStart_, end - lineStart_);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        char other = 0;
        const char named = linesBefore_ == 0 ? SepLine(line, &other) : 0;
        if (named == '?') {
            reader_.Fail(linesBefore_ + 1, "the first line says sep=" + std::string(1, other) +
                                               ", but a comma, semicolon or tab must separate "
                                               "the cells");
            return true;
        }
        if (named) {
            sep_ = named;
        } else if (line.find_first_not_of(",;\t\r\" ") != std::string_view::npos) {
            return false;
        }
        ++linesBefore_;
        lineStart_ = end;
        return true;
    }

    // The header row is pending_ from lineStart_ to end: its separator is
    // the one that splits it into known columns.
    void Settle(size_t end) {
        settled_ = true;
        std::string_view line(pending_.data() + lineStart_, end - lineStart_);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        const int at = linesBefore_ + 1;
        if (line.find('\0') != std::string_view::npos) {
            reader_.Fail(at,
                         "the header row holds zero bytes, as UTF-16 without a byte order "
                         "mark does; save the file as UTF-8, or as UTF-16 with a mark");
            return;
        }
        char chosen = sep_ ? sep_ : ',';
        Split best = SplitHeader(line, chosen);
        char widest = 0;  // the separator that splits it into the most cells
        int widestCells = 1;
        for (const char separator : kSeparators) {
            const Split split = SplitHeader(line, separator);
            if (!sep_ && split.known > best.known) {
                chosen = separator;
                best = split;
            }
            if (split.cells > widestCells) {
                widest = separator;
                widestCells = split.cells;
            }
        }
        if (sep_ && best.cells > 1) widest = sep_;
        if (best.known == 0) {
            if (sep_) {
                for (const char separator : kSeparators) {
                    if (separator != sep_ && SplitHeader(line, separator).known > 0) {
                        reader_.Fail(at, "the header row is separated by " +
                                             SeparatorName(separator) +
                                             ", but the line before it says sep=" +
                                             (sep_ == '\t' ? "\\t" : std::string(1, sep_)));
                        return;
                    }
                }
            }
            if (widest) {
                reader_.Fail(at, "the header row is separated by " + SeparatorName(widest) +
                                     " but names none of the columns id, original and "
                                     "translation");
                return;
            }
            if (const char other = OtherSeparator(line)) {
                reader_.Fail(at, "the header row is separated by " + SeparatorName(other) +
                                     ", but a comma, semicolon or tab must separate the cells");
                return;
            }
        }
        csv_set_delim(&parser_, static_cast<unsigned char>(chosen));
        reader_.line = at;
        afterNewline_ = false;
        Lines(std::string_view(pending_).substr(lineStart_));
        std::string().swap(pending_);
    }

    // The punctuation outside quotes a header row of one cell holds most
    // often, at least twice (three columns take two separators); 0 if none.
    static char OtherSeparator(std::string_view line) {
        int counts[128] = {};
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') quoted = !quoted;
            if (!quoted && c != '"' && static_cast<unsigned char>(c) < 128 && std::ispunct(c))
                ++counts[static_cast<unsigned char>(c)];
        }
        const int* most = std::max_element(std::begin(counts), std::end(counts));
        return *most >= 2 ? static_cast<char>(most - counts) : 0;
    }

    // Fed a line at a time, so that a problem can name its line.
    void Lines(std::string_view text) {
        size_t at = 0;
        while (at < text.size() && reader_.error.empty()) {
            // A line end counts once a byte after it comes.
            if (afterNewline_) ++reader_.line;
            afterNewline_ = false;
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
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
    RepeatCheck repeats_;
    std::string head_;  // the first three bytes, until they are known not to be a mark
    bool headDone_ = false;
    std::optional<Utf16Decoder> utf16_;
    std::string decoded_;  // a piece of UTF-16 as UTF-8
    // Until the header row is whole: the text so far, how far it is read,
    // where its current line starts and how many lines came before.
    bool settled_ = false;
    std::string pending_;
    size_t scanned_ = 0;
    bool quoted_ = false;
    size_t lineStart_ = 0;
    int linesBefore_ = 0;
    char sep_ = 0;  // the separator a sep= line named
    bool afterNewline_ = false;
};

}  // namespace

namespace {

// A reader that keeps every entry in script, which it checks for a repeated
// id at the end.
struct Keeper {
    explicit Keeper(Script& script)
        : take([&script](ScriptEntry& entry) { script.push_back(std::move(entry)); }),
          repeats([&script] { return FindRepeatedId(script); }) {}
    ScriptVisit take;
    RepeatCheck repeats;
};

Valued<Script> Kept(Valued<Script>& parsed, Result result) {
    static_cast<Result&>(parsed) = std::move(result);
    if (!parsed.ok) parsed.value.clear();
    return std::move(parsed);
}

}  // namespace

Valued<Script> ParseCsv(std::string_view text, bool keepUtf8) {
    return ParseCsvPieces({text}, keepUtf8);
}

Valued<Script> ParseCsvPieces(const std::vector<std::string_view>& pieces, bool keepUtf8) {
    Valued<Script> parsed;
    const Keeper keeper(parsed.value);
    CsvFeed feed(keeper.take, keepUtf8, keeper.repeats);
    for (const std::string_view piece : pieces) feed.Feed(piece);
    return Kept(parsed, feed.Finish());
}

Result ForEachCsvEntry(const std::string& path, bool keepUtf8, const ScriptVisit& visit,
                       const RepeatCheck& repeats) {
    ReadableFile file;
    if (Result opened = file.Open(path, kScriptFileLimit); !opened.ok) return opened;
    CsvFeed feed(visit, keepUtf8, repeats);
    if (Result read = file.ReadPieces([&](std::string_view piece) { feed.Feed(piece); }); !read.ok)
        return read;
    Result finished = feed.Finish();
    if (!finished.ok) finished.message = "Cannot read " + path + ": " + finished.message;
    return finished;
}

Valued<Script> ReadCsv(const std::string& path, bool keepUtf8) {
    Valued<Script> parsed;
    const Keeper keeper(parsed.value);
    return Kept(parsed, ForEachCsvEntry(path, keepUtf8, keeper.take, keeper.repeats));
}

}  // namespace qm
