/*
 * Turns edit text into image bytes and writes them at a file offset. The text is read left to
 * right: a bracketed group gives the bytes it spells, anything else takes its byte from the table
 * or by adding 0x30. Measuring runs this same encoding and keeps only the count, so both agree for
 * the same table. Encoding reports no errors, so a caller that wants bad text refused must check
 * it first.
 */
#include "text/Encoder.h"

#include <cstring>
#include <string>

#include "text/CharTable.h"

namespace qm {

int HexDigitValue(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return 0;
}

int ParseBracketGroup(const char* group, std::vector<uint32_t>& values) {
    values.clear();
    if (!group || group[0] != '[') return -1;
    const char* p = group + 1;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == ']' || *p == 0) break;
        uint32_t value = 0;
        while (*p && *p != ' ' && *p != ']') {
            // Unsigned arithmetic wraps, so a token of more than eight digits keeps its last
            // eight. A non-digit counts as 0: "1G" gives 0x10.
            value = value * 16u + static_cast<uint32_t>(HexDigitValue(*p));
            ++p;
        }
        values.push_back(value);
    }
    return static_cast<int>(values.size());
}

void EncodeText(const char* text, std::vector<uint8_t>& out, int32_t& count,
                const CharTable* table) {
    out.clear();
    count = 0;
    if (!text) return;
    std::string group;
    std::vector<uint32_t> values;
    const char* const last = table ? text + std::strlen(text) : text;
    for (const char* p = text; *p;) {
        if (table && *p != '[') {
            uint8_t byte = 0;
            // Tested before the entries, so under *00 a break is 00 whatever they hold.
            if (table->LineBreaks() && (*p == '\r' || *p == '\n')) {
                out.push_back(0x00);
                p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
                continue;
            }
            if (const size_t n = table->LongestMatch(std::string_view(p, last - p), byte)) {
                out.push_back(byte);
                p += n;
                continue;
            }
        }
        if (*p != '[') {
            // "A" (0x41) becomes 0x71. The sum wraps within a byte: 0xD0 gives 0x00.
            out.push_back(static_cast<uint8_t>(static_cast<unsigned char>(*p) + 0x30));
            ++p;
            continue;
        }
        // The group runs to the next "]", or to the end of the text if none.
        const char* close = std::strchr(p, ']');
        const char* end = close ? close : p + std::strlen(p);
        group.assign(p, end);
        group += ']';
        ParseBracketGroup(group.c_str(), values);
        // Only the low byte of each value is kept: [123] gives 0x23.
        for (uint32_t v : values) out.push_back(static_cast<uint8_t>(v & 0xFF));
        p = close ? close + 1 : end;
    }
    count = static_cast<int32_t>(out.size());
}

// Compares counts, not order, so "][" balances.
bool BracketsBalance(const char* text) {
    int32_t open = 0, close = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '[') ++open;
        if (*p == ']') ++close;
    }
    return open == close;
}

int32_t MeasureEditText(const char* text, const CharTable* table) {
    if (!text || !*text) return 0;
    if (!BracketsBalance(text)) return -1;
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    EncodeText(text, bytes, count, table);
    return count;
}

// Encodes without a table; text meant for one must be encoded first and go through WriteTextBytes.
Valued<int32_t> WriteEncodedText(RomImage& image, int32_t offset, const char* text) {
    std::vector<uint8_t> bytes;
    int32_t encoded = 0;
    EncodeText(text, bytes, encoded);
    return WriteTextBytes(image, offset, bytes);
}

Valued<int32_t> WriteTextBytes(RomImage& image, int32_t offset, const std::vector<uint8_t>& bytes) {
    Valued<int32_t> written;
    // An empty encoding succeeds without a call to the image, so its offset is not checked.
    if (bytes.empty()) {
        written.ok = true;
        return written;
    }
    static_cast<Result&>(written) = image.Write(offset, bytes.data(), bytes.size());
    if (written.ok) written.value = static_cast<int32_t>(bytes.size());
    return written;
}

}  // namespace qm
