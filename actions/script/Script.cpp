/*
 * Turns the rows of a text listing into script entries, each with an identifier and its decoded
 * text, and converts those texts between eight-bit characters and UTF-8. An identifier's prefix
 * records which listing it came from, so a file read back can be matched to one listing mode and
 * refused when it mixes them. Going out, rows pass through MakeScriptEntry and their text through
 * ScriptFileText; coming in, text passes through ReadScriptText and identifiers through
 * ListingModeCheck and FindRepeatedId. Apart from the listing check, which remembers the mode it
 * met first, the functions keep no state between calls.
 */
#include "actions/script/Script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "text/Decoder.h"

namespace qm {

namespace {

struct IdPrefix {
    ListingMode mode;
    const char* prefix;  // with its blank
};
// These prefixes must match the ones ScriptId writes, or an exported identifier would not be
// recognised when read back.
constexpr IdPrefix kPrefixes[] = {
    {ListingMode::PointerTable, "tpt "},
    {ListingMode::RawText, "raw $"},
    {ListingMode::ExpandedRom, "exp $"},
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// A PointerTable entry is named by its record's location, since two records may point at one
// string; the other modes use the string's own address.
std::string ScriptId(ListingMode mode, const TextEntry& entry) {
    // By hand: a million-string listing formats a million of these.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const bool record = mode == ListingMode::PointerTable;
    const uint32_t value =
        static_cast<uint32_t>(record ? entry.location.value() : entry.pointer.value());
    char id[16];
    // Five bytes are copied in each case: for "tpt " the fifth is the terminator, which the first
    // digit then overwrites because length starts at 4.
    std::memcpy(id, record ? "tpt " : mode == ListingMode::RawText ? "raw $" : "exp $", 5);
    int length = record ? 4 : 5;
    // Six digits at least, eight at most: 0x1C0A5 gives "01C0A5" and 0x1234567 gives "1234567".
    // With the longest prefix that makes 13 characters, within the 16 of id.
    int digits = 6;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    for (int d = digits - 1; d >= 0; --d) id[length++] = kDigits[(value >> (4 * d)) & 15];
    return std::string(id, static_cast<size_t>(length));
}

// Something must follow the prefix, so "tpt " alone gives nullopt. What follows is not examined
// here: "raw $zz" still counts as RawText, and fails only when it is looked up.
std::optional<ListingMode> ListingModeOfId(std::string_view id) {
    for (const IdPrefix& p : kPrefixes)
        if (StartsWith(id, p.prefix) && id.size() > std::string_view(p.prefix).size())
            return p.mode;
    return std::nullopt;
}

// Call once per identifier, then Finish. A refused identifier leaves mode_ and first_ as they
// were, and first_ stays the file's first identifier so that the message can quote both sides of
// the conflict.
Result ListingModeCheck::Next(std::string_view id) {
    const std::optional<ListingMode> m = ListingModeOfId(id);
    if (!m) return Result::Failed("\"" + std::string(id) + "\" names no string of any listing.");
    if (mode_ && *m != *mode_)
        return Result::Failed("The file mixes listings: \"" + first_ + "\" and \"" +
                              std::string(id) + "\" come from different ones.");
    if (!mode_) first_ = id;
    mode_ = m;
    return Result::Done();
}

ListingModeResult ListingModeCheck::Finish() const {
    ListingModeResult result;
    if (!mode_) {
        result.message = "The file holds no entries.";
        return result;
    }
    result.ok = true;
    result.mode = *mode_;
    return result;
}

ListingModeResult ListingModeOfScript(const Script& script) {
    ListingModeCheck check;
    for (const ScriptEntry& entry : script) {
        if (Result next = check.Next(entry.id); !next.ok) {
            ListingModeResult result;
            result.message = std::move(next.message);
            return result;
        }
    }
    return check.Finish();
}

// Fills an entry the caller may reuse from row to row. Sprite and movement are set in PointerTable
// mode only, so in other modes they keep what the entry held before. The text buffer is scratch
// space of kEditTextSize characters; the entry takes its own copy.
void MakeScriptEntry(Session& session, ListingMode mode, const std::vector<TextEntry>& entries,
                     size_t row, ScriptEntry& entry, char* text) {
    const TextEntry& e = entries[row];
    entry.record = mode == ListingMode::PointerTable;
    entry.utf8 = session.Table != nullptr;
    entry.id = ScriptId(mode, e);
    entry.row = static_cast<int32_t>(row);
    if (entry.record) {
        entry.sprite = e.sprite;
        entry.movement = e.movement;
    }
    entry.pointer = e.pointer.value();
    bool cut = false;
    const int length =
        session.Decode(SnesToFileOffset(e.pointer), text, true, false, entry.size, &cut);
    entry.original.assign(text, static_cast<size_t>(length));
    // The decoder says whether the text outgrew the edit box: a text that
    // just fills it is whole.
    entry.cut = cut;
}

// One entry and one buffer serve all rows, so the reference given to visit holds its values only
// until the next row; a visitor copies what it wants to keep, as BuildScript does.
void ForEachScriptEntry(Session& session, ListingMode mode, const std::vector<TextEntry>& entries,
                        const std::function<void(const ScriptEntry&)>& visit) {
    char text[kEditTextSize];
    ScriptEntry entry;
    for (size_t row = 0; row < entries.size(); ++row) {
        MakeScriptEntry(session, mode, entries, row, entry, text);
        visit(entry);
    }
}

// Ids and translations lie end to end in one pool, with two ends per entry: entry i's id stops at
// ends_[2i] and its translation at ends_[2i + 1]. Adding "ab" and then "xyz" to an empty pool
// records 2 and 5.
void ScriptTexts::Add(std::string_view id, std::string_view translation) {
    pool_.append(id);
    ends_.push_back(static_cast<uint32_t>(pool_.size()));
    pool_.append(translation);
    ends_.push_back(static_cast<uint32_t>(pool_.size()));
}

Script BuildScript(Session& session, ListingMode mode, const std::vector<TextEntry>& entries) {
    Script script;
    script.reserve(entries.size());
    ForEachScriptEntry(session, mode, entries,
                       [&](const ScriptEntry& entry) { script.push_back(entry); });
    return script;
}

// The value is encoded without being checked, so the caller must pass a real code point. U+20AC
// takes the third branch and gives E2 82 AC.
void AppendCodePointUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Runs of ASCII are appended whole; each byte from 0x80 up is taken as the code point of the same
// value and becomes two bytes, 0xE9 giving C3 A9.
void AppendEightBitAsUtf8(std::string_view text, std::string& out) {
    for (size_t at = 0; at < text.size();) {
        size_t ascii = at;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        out.append(text.data() + at, ascii - at);
        if (ascii == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[ascii]);
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        at = ascii + 1;
    }
}

std::string EightBitToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendEightBitAsUtf8(text, out);
    return out;
}

// False means malformed UTF-8 only. A character above 0xFF, or a zero, is left out of the result
// and the first such is reported in foreign, still returning true, so callers must also test
// foreign->column, which counts characters from 1. "a€b" gives "ab" and {2, 0x20AC}.
bool Utf8ToEightBit(std::string_view utf8, std::string* out, ForeignCharacter* foreign) {
    out->clear();
    out->reserve(utf8.size());
    *foreign = ForeignCharacter{};
    int32_t column = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        ++column;
        if (lead < 0x80) {
            if (lead == 0 && foreign->column == 0) *foreign = {column, 0};
            if (lead != 0) *out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int more;
        uint32_t c;
        // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            c = lead & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + more, which must be inside the text before the
        // loop below reads it.
        if (i + static_cast<size_t>(more) >= utf8.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += static_cast<size_t>(more) + 1;
        if (c <= 0xFF) {
            *out += static_cast<char>(c);
        } else if (foreign->column == 0) {
            *foreign = {column, c};
        }
    }
    return true;
}

bool ReadScriptText(std::string_view utf8, std::string* out, ForeignCharacter* foreign,
                    bool keepUtf8) {
    if (!keepUtf8) return Utf8ToEightBit(utf8, out, foreign);
    std::string checked;
    // This conversion serves only to validate the bytes. Its foreign result is cleared afterwards,
    // because characters above 0xFF are allowed when UTF-8 is kept; only a zero is reported then.
    if (!Utf8ToEightBit(utf8, &checked, foreign)) return false;
    *foreign = ForeignCharacter{};
    out->clear();
    out->reserve(utf8.size());
    int32_t column = 0;
    // Line breaks come out as CR LF: a lone LF or lone CR gains its partner, while an existing
    // pair passes through unchanged, each half seeing the other beside it. Zeros are dropped.
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        if (c == 0) {
            if (foreign->column == 0) *foreign = {column, 0};
        } else if (c == '\n' && (i == 0 || utf8[i - 1] != '\r')) {
            *out += "\r\n";
        } else if (c == '\r' && (i + 1 == utf8.size() || utf8[i + 1] != '\n')) {
            *out += "\r\n";
        } else {
            *out += c;
        }
    }
    return true;
}

// For UTF-8 text this undoes the line breaks ReadScriptText made, dropping a CR only when an LF
// follows. Eight-bit text keeps its breaks as they are.
std::string ScriptFileText(std::string_view text, bool utf8) {
    if (!utf8) return EightBitToUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

Result FindRepeatedId(const ScriptTexts& script) {
    // Each id's hash and entry, sorted: a third of what a set of a million
    // ids takes, beside the script it checks.
    std::vector<std::pair<size_t, size_t>> keys(script.size());
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < script.size(); ++i) keys[i] = {hash(script.Id(i)), i};
    // Pairs sort by hash, then by index, so entries with one hash stand together in file order,
    // which the stable sort below preserves among equal ids.
    std::sort(keys.begin(), keys.end());
    const auto id = [&script, &keys](size_t k) { return script.Id(keys[k].second); };
    size_t repeat = script.size();  // the first entry whose id came before it
    for (size_t a = 0; a < keys.size();) {
        size_t b = a + 1;
        while (b < keys.size() && keys[b].first == keys[a].first) ++b;
        // Alike ids next to each other, each run in file order.
        std::stable_sort(keys.begin() + static_cast<long>(a), keys.begin() + static_cast<long>(b),
                         [&](const auto& x, const auto& y) {
                             return script.Id(x.second) < script.Id(y.second);
                         });
        // Different ids can share a hash, so the ids themselves are compared. Only the second of
        // each set of equal ids is a candidate, and the smallest index wins: for A, B, B, A the
        // candidates are 2 and 3, and B is reported.
        for (size_t i = a + 1; i < b; ++i)
            if (id(i) == id(i - 1) && (i == a + 1 || id(i - 2) != id(i)))
                repeat = std::min(repeat, keys[i].second);
        a = b;
    }
    if (repeat == script.size()) return Result::Done();
    return Result::Failed("The identifier \"" + std::string(script.Id(repeat)) +
                          "\" appears more than once.");
}

}  // namespace qm
