/*
 * Reads a character table from text and turns it into lookups between game bytes and the text they
 * show as. Control runs from LoadCharTable, which reads the file, to ParseCharTable, which checks
 * it line by line and builds a shared, immutable CharTable only once every line has passed. The
 * constructor derives all its lookups from the entries up front, so LongestMatch and PlainByte
 * only read them. A byte without an entry shows as the character 0x30 below it. BuiltInTableText
 * writes that plain alphabet in the same format the parser reads.
 */
#include "text/CharTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "text/Hex.h"

namespace qm {

namespace {

// Zero bytes after the last text, so that a 16-byte read starting at any text in the pool stays
// inside it.
constexpr size_t kPoolPadding = 16;
constexpr size_t kMaxTableFile = 1 << 20;  // far more than 128 entries ever need

constexpr const char kAccepted[] = "only one-byte entries from 50 to CF and *00 are read";

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Well-formed UTF-8 with no control characters.
bool IsCleanUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // The smallest value that needs this length. It rejects overlong forms: E0 80 80 decodes
        // to 0, below 0x800.
        uint32_t value = lead, least = 0;
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) return false;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = value << 6 | (next & 0x3F);
        }
        if (length > 1 &&
            (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            return false;
        i += length;
    }
    return true;
}

// The character a byte shows as without a table, as UTF-8: the editor's
// 8-bit text reads byte c as U+00c.
std::string PlainShown(uint8_t byte) {
    // The subtraction wraps modulo 256: byte 50 gives 20, the blank, while byte 10 gives E0,
    // written as the two UTF-8 bytes C3 A0.
    const unsigned char c = static_cast<unsigned char>(byte - 0x30);
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

std::string ByteName(uint8_t byte) {
    std::string name(2, '0');
    PutHex(name.data(), byte);
    return name;
}

}  // namespace

// Expects non-empty texts, with no byte or text repeated, as ParseCharTable ensures. A repeated
// byte would keep only its last text in entries_ while byFirst_ still matched both.
CharTable::CharTable(std::string name, const std::vector<std::pair<uint8_t, std::string>>& entries,
                     bool lineBreaks)
    : name_(std::move(name)), lineBreaks_(lineBreaks) {
    for (const auto& [byte, text] : entries) {
        entries_[byte] = text;
        byFirst_[static_cast<unsigned char>(text[0])].emplace_back(text, byte);
    }
    // Longest first, so that LongestMatch can stop at its first hit: with entries "s" and "sh",
    // the text "she" must give "sh".
    for (auto& list : byFirst_) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    }
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        classes_[b] = HasEntry(byte) ? ByteClass::Character : ClassifyByte(byte);
        const std::string text = HasEntry(byte) ? entries_[b] : PlainShown(byte);
        // An offset and a length, not a pointer, because pool_ may move as it grows. The offset
        // has to be taken before the text is appended.
        shown_[b] = Shown{static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(text.size())};
        pool_ += text;
    }
    pool_.append(kPoolPadding, '\0');
    MakeDecoderItems(classes_.data(), lineBreaks_, decoderItems_.data());
    // Runs of overridden bytes; the closest ones merged until they fit.
    std::vector<std::pair<int, int>> runs;  // first, last
    // Entries for 50, 51 and 53 give the runs 50-51 and 53-53. Entries above AA take no part here.
    for (int b = 0x50; b <= 0xAA; ++b) {
        if (!HasEntry(static_cast<uint8_t>(b))) continue;
        if (!runs.empty() && runs.back().second == b - 1)
            runs.back().second = b;
        else
            runs.emplace_back(b, b);
    }
    // Joining two runs also covers the bytes between them, so a byte inside a stretch does not
    // necessarily have an entry. With 50-51, 53-53 and 60-60, the first two are joined into 50-53,
    // which takes in 52.
    while (runs.size() > static_cast<size_t>(kStretches)) {
        size_t closest = 0;
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            if (runs[i + 1].first - runs[i].second < runs[closest + 1].first - runs[closest].second)
                closest = i;
        runs[closest].second = runs[closest + 1].second;
        runs.erase(runs.begin() + static_cast<ptrdiff_t>(closest) + 1);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        // Each stretch is stored as 16 copies of its first byte and of last minus first, so a
        // one-byte stretch has span 0.
        std::memset(overriddenFirst_ + 16 * i, runs[i].first, 16);
        std::memset(overriddenSpan_ + 16 * i, runs[i].second - runs[i].first, 16);
    }
}

// Returns the length matched, or 0 with byte left untouched.
size_t CharTable::LongestMatch(std::string_view text, uint8_t& byte) const {
    if (text.empty()) return 0;
    for (const auto& [entry, value] : byFirst_[static_cast<unsigned char>(text[0])]) {
        if (text.size() >= entry.size() && text.compare(0, entry.size(), entry) == 0) {
            byte = value;
            return entry.size();
        }
    }
    return 0;
}

// Accepts 20 to 7A, giving 50 to AA: 'A' (41) becomes 71. A byte with an entry gives -1, since it
// now stands for the entry's text instead.
int CharTable::PlainByte(unsigned char c) const {
    if (c < 0x20 || c > 0x7A) return -1;
    const uint8_t byte = static_cast<uint8_t>(c + 0x30);
    return HasEntry(byte) ? -1 : byte;
}

// Stops at the first line it cannot accept and returns no table, so a table is never partly
// loaded.
CharTableResult ParseCharTable(std::string_view text, const std::string& name) {
    CharTableResult result;
    auto refuse = [&](int line, const std::string& why) {
        result.ok = false;
        result.message = name + ", line " + std::to_string(line) + ": " + why;
        result.caption = "Character Table";
        return result;
    };
    // A byte order mark would otherwise count as part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::pair<uint8_t, std::string>> entries;
    // Holds the line that gave each byte; 0 means not seen yet, which works because line numbers
    // start at 1.
    std::array<int, 256> byteLine{};
    std::map<std::string, int> textLine;
    int lineBreakLine = 0;
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the numbers in messages match the file.
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (line[0] == '#') continue;
        if (line == "*00") {
            if (lineBreakLine)
                return refuse(number, "*00 is given twice (lines " + std::to_string(lineBreakLine) +
                                          " and " + std::to_string(number) + ")");
            lineBreakLine = number;
            continue;
        }
        // The first '=' must be at index 2, which also makes the reads of line[0] and line[1] and
        // substr(3) valid. Later ones belong to the text: "6D==" maps 6D to "=". Blanks are kept
        // as well, so "50= " maps 50 to a blank.
        const size_t equals = line.find('=');
        if (equals != 2 || !IsHex(line[0]) || !IsHex(line[1])) return refuse(number, kAccepted);
        const uint8_t byte = static_cast<uint8_t>(HexValue(line[0]) * 16 + HexValue(line[1]));
        if (byte < kFirstTableByte || byte > kLastTableByte) return refuse(number, kAccepted);
        const std::string entry(line.substr(3));
        if (entry.empty())
            return refuse(number, "the entry for " + ByteName(byte) + " has no text; " + kAccepted);
        if (entry.find_first_of("[]") != std::string::npos)
            return refuse(number, "a text cannot hold \"[\" or \"]\", which open and close groups");
        if (!IsCleanUtf8(entry))
            return refuse(number, "the text is not UTF-8 or holds a control character");
        if (byteLine[byte])
            return refuse(number, "byte " + ByteName(byte) + " is given twice (lines " +
                                      std::to_string(byteLine[byte]) + " and " +
                                      std::to_string(number) + ")");
        // Two bytes with the same text would leave no single byte to write back for it.
        if (const auto seen = textLine.find(entry); seen != textLine.end())
            return refuse(number, "the text \"" + entry + "\" is given twice (lines " +
                                      std::to_string(seen->second) + " and " +
                                      std::to_string(number) + ")");
        byteLine[byte] = number;
        textLine.emplace(entry, number);
        entries.emplace_back(byte, entry);
    }
    result.ok = true;
    result.table = std::make_shared<const CharTable>(name, entries, lineBreakLine != 0);
    return result;
}

CharTableResult LoadCharTable(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    CharTableResult result;
    result.caption = "Character Table";
    // Cleared so that an error left from an earlier call is not reported as the reason.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        result.message = "Cannot open " + path + ": " + SystemReason(errno);
        return result;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // Stops soon after the limit is passed: enough is kept for the size check below to see it,
    // without reading a huge file whole.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxTableFile)
        text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(file);
    if (failed) {
        result.message = "Cannot read " + path + ": " + SystemReason(err);
        return result;
    }
    if (text.size() > kMaxTableFile) {
        result.message = "Cannot read " + path + ": a character table is not this large";
        return result;
    }
    return ParseCharTable(text, name);
}

std::string BuiltInTableText() {
    std::string text =
        "# The built-in alphabet: byte=letter, 50 (the blank) to AA (z).\n"
        "# 8B and 8D, the game's [ and ], are left out: in the editor they open\n"
        "# and close groups. Add *00 on a line of its own to show line breaks.\n";
    for (unsigned b = 0x50; b <= 0xAA; ++b) {
        // ParseCharTable refuses texts holding brackets, so with these two lines the result could
        // not be read back.
        if (b == 0x8B || b == 0x8D) continue;
        text += ByteName(static_cast<uint8_t>(b));
        text += '=';
        text += static_cast<char>(b - 0x30);
        text += '\n';
    }
    return text;
}

}  // namespace qm
