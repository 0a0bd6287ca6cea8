#include "text/Compressor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/CharTable.h"
#include "text/ControlCodes.h"
#include "text/Encoder.h"
#include "text/Showable.h"

namespace qm {

bool IsOrdinaryCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= kFirstShowable && u <= kLastShowable && c != '[' && c != ']';
}

namespace {

// ClassifyByte for every byte value, once.
const ByteClass* ByteClasses() {
    static const auto table = [] {
        std::vector<ByteClass> classes(256);
        for (int b = 0; b < 256; ++b)
            classes[static_cast<size_t>(b)] = ClassifyByte(static_cast<uint8_t>(b));
        return classes;
    }();
    return table.data();
}

uint64_t Leading(int bytes) {
    uint8_t block[8] = {};
    for (int i = 0; i < bytes; ++i) block[i] = 0xFF;
    uint64_t mask;
    std::memcpy(&mask, block, 8);
    return mask;
}

}  // namespace

const uint64_t CompressionDictionary::kLeading[9] = {Leading(0), Leading(1), Leading(2),
                                                     Leading(3), Leading(4), Leading(5),
                                                     Leading(6), Leading(7), Leading(8)};

CompressionDictionary::CompressionDictionary(const char (*words)[kDictionaryWordSize],
                                             std::shared_ptr<const CharTable> table)
    : table_(std::move(table)) {
    const ByteClass* const classes = table_ ? table_->Classes() : ByteClasses();
    // Through a table a word holds bytes the table shows as characters; a
    // bracket only where no entry has taken its byte.
    const auto qualifies = [&](char c) {
        const uint8_t byte = static_cast<uint8_t>(static_cast<unsigned char>(c) + 0x30);
        if (!table_) return IsOrdinaryCharacter(c);
        return classes[byte] == ByteClass::Character &&
               (table_->HasEntry(byte) || (c != '[' && c != ']'));
    };
    // A word of one or two characters never makes a text shorter (its
    // reference takes two bytes), so only longer ones are kept.
    struct Kept {
        uint32_t key;
        std::string bytes;
        int32_t entry;
    };
    std::vector<Kept> kept;
    for (int32_t entry = 1; entry < kDictionaryEntries; ++entry) {
        const char* word = words[entry];
        const size_t length = strnlen(word, kDictionaryWordSize - 1);
        if (length == 0 || !std::all_of(word, word + length, qualifies)) continue;
        ++wordCount_;
        if (length < 3) continue;
        std::string bytes(word, length);
        for (char& c : bytes) c = static_cast<char>(c + 0x30);
        kept.push_back(
            {Key(reinterpret_cast<const uint8_t*>(bytes.data())), std::move(bytes), entry});
    }
    // By start, then shortest first; a word that stands twice keeps its
    // entries in order, the lower first.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.bytes.size() != b.bytes.size()) return a.bytes.size() < b.bytes.size();
        return a.bytes < b.bytes;
    });

    // Room for every start at most half full, so that a look for a start
    // no word has ends at an empty slot in a step or two.
    size_t size = 16;
    shift_ = 28;
    while (size < 2 * kept.size()) {
        size *= 2;
        --shift_;
    }
    slots_.assign(size, Slot{});
    mask_ = static_cast<uint32_t>(size - 1);
    for (size_t i = 0; i < kept.size(); ++i) {
        const Kept& k = kept[i];
        if (i == 0 || k.key != kept[i - 1].key) {
            uint32_t slot = Hash(k.key);
            while (slots_[slot].key != 0) slot = (slot + 1) & mask_;
            slots_[slot].key = k.key;
            slots_[slot].first = static_cast<uint16_t>(words_.size());
        } else if (k.bytes == kept[i - 1].bytes) {
            // A word twice in one bank: the lower entry stands for it.
            // Another bank's entry is kept, since a code before it may
            // refuse one bank.
            int32_t& lowest = words_.back().entries[k.entry / 256];
            if (lowest == 0) lowest = k.entry;
            continue;
        }
        Word word;
        word.offset = static_cast<uint32_t>(bytes_.size());
        word.length = static_cast<int32_t>(k.bytes.size());
        word.entries[k.entry / 256] = k.entry;
        words_.push_back(word);
        bytes_.insert(bytes_.end(), k.bytes.begin(), k.bytes.end());
        bytes_.resize((bytes_.size() + 7) / 8 * 8, 0);
        uint32_t slot = Hash(k.key);
        while (slots_[slot].key != k.key) slot = (slot + 1) & mask_;
        ++slots_[slot].count;
        const uint32_t three = k.key;
        if (k.bytes.size() > 3) {
            SetStart(three | static_cast<uint32_t>(static_cast<uint8_t>(k.bytes[3])) << 24);
        } else {
            SetStart(three);
            for (uint32_t after = 0; after < 256; ++after)
                if (classes[after] == ByteClass::Character) SetStart(three | after << 24);
        }
    }
}

namespace {

// A reference chosen where a word begins.
struct Pick {
    int32_t at;
    int32_t entry;
    int32_t length;
};

// A position where a word may begin, and the banks a reference there may
// come from (bit k: first byte 15 + k), in one word: it is written at
// every byte.
inline int32_t StartAt(int32_t start) { return start >> 3; }
inline int StartBanks(int32_t start) { return start & 7; }

// What one encoding works on, kept from call to call: the window measures
// the text at every keystroke, and a listing compresses thousands.
struct Scratch {
    std::vector<uint8_t> bytes;  // the plain encoding, and padding for the dictionary's looks
    size_t n = 0;
    std::vector<int32_t> starts;   // in order; count of them hold starts
    std::vector<int32_t> freeEnd;  // for each, where the free bytes from it end
    std::vector<int32_t> best;     // for each, fewest bytes from it to the end
    size_t count = 0;
    std::vector<Pick> picks;  // last first
    std::vector<uint32_t> values;
    int32_t total = 0;  // fewest bytes for the whole text
};

constexpr int kAnyBank = 0x7;

// The banks a reference may come from right after a sub-code family byte
// that takes nothing: those whose first byte does not make it pick a row
// that takes bytes (1D 15 would).
int BanksAfter(uint8_t code) {
    static const auto table = [] {
        std::vector<int> banks(256, kAnyBank);
        for (int c = 0; c < 256; ++c) {
            if (!HasSubCode(static_cast<uint8_t>(c))) continue;
            int allowed = 0;
            for (int k = 0; k < 3; ++k) {
                const ControlCodeRow* row = FindControlCode(static_cast<uint8_t>(c), 0x15 + k);
                if (!row || row->n == 0) allowed |= 1 << k;
            }
            banks[static_cast<size_t>(c)] = allowed;
        }
        return banks;
    }();
    return table[code];
}

// The plain encoding in one pass, reading its items as DecodeString does:
// a byte is free when it is one of the text's characters and begins a
// character item; argument bytes and the second byte of a reference begin
// none. A sub-code family byte that takes nothing after it still reads the
// next byte to pick its row. Where three free bytes begin that may begin a
// word, a start is noted (three bytes later, once they are known). Groups
// as EncodeText reads them: up to the next "]", or to the end of the text
// when there is none; ParseBracketGroup stops at either. The state lives
// in locals, since stores of bytes could alias anything else.
void Read(const CompressionDictionary& dictionary, const char* text, Scratch& s) {
    // A group takes no fewer characters than it gives bytes.
    const size_t room = std::strlen(text) + 3 + CompressionDictionary::kPadding;
    if (s.bytes.size() < room) {
        s.bytes.resize(room);
        for (auto* v : {&s.starts, &s.freeEnd, &s.best}) v->resize(room);
    }
    uint8_t* const out = s.bytes.data();
    int32_t* const starts = s.starts.data();
    int32_t* const freeEnd = s.freeEnd.data();
    size_t count = 0;  // starts noted
    const CharTable* const table = dictionary.Table();
    const ByteClass* const classes = table ? table->Classes() : ByteClasses();
    int32_t n = 0;
    int pending = 0;         // bytes the item before still takes
    int family = -1;         // a sub-code family byte waiting for its sub-code
    uint32_t four = 0;       // the bytes from n - 3 on, one that is not free as 0
    uint32_t freeMask = 0;   // bit k: byte n - 3 + k is free
    uint32_t banksRoll = 0;  // three bits per byte, the same bytes
    bool inRun = false;
    size_t unended = 0;  // the first start whose free run has not ended

    auto endRun = [&](int32_t at) {
        for (size_t k = unended; k < count; ++k) freeEnd[k] = at;
        unended = count;
        inRun = false;
    };
    auto feed = [&](uint8_t byte, bool fromText) __attribute__((always_inline)) {
        bool free = false;
        uint32_t banks = kAnyBank;
        if (pending > 0) {
            --pending;
        } else {
            bool item = true;
            if (family >= 0) {
                const ControlCodeRow* row = FindControlCode(static_cast<uint8_t>(family), byte);
                banks = static_cast<uint32_t>(BanksAfter(static_cast<uint8_t>(family)));
                family = -1;
                if (row && row->n > 0) {
                    pending = row->n - 1;
                    item = false;
                }
            }
            if (item) {
                const ByteClass cls = classes[byte];
                if (cls == ByteClass::Character) {
                    free = fromText;
                } else if (cls == ByteClass::DictionaryRef) {
                    pending = 1;
                } else if (HasSubCode(byte)) {
                    family = byte;
                } else {
                    const ControlCodeRow* row = FindControlCode(byte, kNoSubCode);
                    pending = row ? row->n : 0;
                }
            }
        }
        out[n] = byte;
        four = four >> 8 | static_cast<uint32_t>(free ? byte : 0) << 24;
        freeMask = (freeMask >> 1 | (free ? 8u : 0u)) & 0xF;
        banksRoll = banksRoll >> 3 | banks << 9;
        // Written every time and kept only when it counts: the answer is too
        // mixed for a branch to guess.
        starts[count] = (n - 3) * 8 | static_cast<int32_t>(banksRoll & 7);
        count += ((freeMask & 7) == 7) & dictionary.MayBegin(four);
        if (free)
            inRun = true;
        else if (inRun)
            endRun(n);
        ++n;
    };

    const char* const last = text + std::strlen(text);
    for (const char* p = text; *p;) {
        if (table) {
            // As EncodeText writes through the table.
            while (*p && *p != '[') {
                uint8_t byte = 0;
                if (table->LineBreaks() && (*p == '\r' || *p == '\n')) {
                    feed(0x00, false);
                    p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
                } else if (const size_t matched =
                               table->LongestMatch(std::string_view(p, last - p), byte)) {
                    feed(byte, true);
                    p += matched;
                } else {
                    feed(static_cast<uint8_t>(static_cast<unsigned char>(*p) + 0x30), true);
                    ++p;
                }
            }
        }
        for (; *p && *p != '['; ++p)
            feed(static_cast<uint8_t>(static_cast<unsigned char>(*p) + 0x30), true);
        if (!*p) break;
        ParseBracketGroup(p, s.values);
        for (uint32_t v : s.values) feed(static_cast<uint8_t>(v & 0xFF), false);
        const char* close = std::strchr(p, ']');
        p = close ? close + 1 : p + std::strlen(p);
    }
    // Three bytes that are never free note the last starts and end the last
    // free run where the text ends.
    const int32_t length = n;
    for (int i = 0; i < 3; ++i) feed(0, false);
    s.n = static_cast<size_t>(length);
    s.count = count;
}

// Fewest bytes from each start to the end, filled from the last: a byte as
// it is, or a word over free bytes. The plain byte keeps a tie; between two
// words of the same cost the longer one wins. From any other position each
// byte up to the next start costs one.
void Solve(const CompressionDictionary& dictionary, const char* text, Scratch& s) {
    Read(dictionary, text, s);
    const uint8_t* bytes = s.bytes.data();
    const int32_t n = static_cast<int32_t>(s.n);
    const int32_t* starts = s.starts.data();
    const int32_t* freeEnd = s.freeEnd.data();
    int32_t* best = s.best.data();
    const int32_t count = static_cast<int32_t>(s.count);
    s.picks.clear();
    // The fewest bytes from position at, knowing those from start k on (the
    // first that might lie at or after it).
    auto bestFrom = [&](int32_t at, int32_t k) {
        while (k < count && StartAt(starts[k]) < at) ++k;
        return k < count ? best[k] + (StartAt(starts[k]) - at) : n - at;
    };
    for (int32_t j = count; j-- > 0;) {
        const int32_t i = StartAt(starts[j]);
        const int banks = StartBanks(starts[j]);
        // The next start lies after i, so nothing needs skipping.
        const int32_t next = j + 1 < count ? StartAt(starts[j + 1]) : n;
        const int32_t plain = 1 + (j + 1 < count ? best[j + 1] : 0) + (next - i - 1);
        int32_t cost = plain;
        Pick pick{i, 0, 0};
        dictionary.Matches(bytes + i, bytes + freeEnd[j], [&](int length, const int32_t* entries) {
            int32_t entry = 0;
            for (int k = 0; k < 3 && !entry; ++k)
                if ((banks >> k) & 1) entry = entries[k];
            const int32_t with = 2 + bestFrom(i + length, j + 1);
            if (entry && (with < cost || (with == cost && length > pick.length))) {
                cost = with;
                pick.entry = entry;
                pick.length = length;
            }
        });
        const bool chosen = pick.entry != 0 && cost < plain;
        best[j] = chosen ? cost : plain;
        if (chosen) s.picks.push_back(pick);
    }
    s.total = bestFrom(0, 0);
}

thread_local Scratch scratch;

}  // namespace

void EncodeCompressedText(const CompressionDictionary& dictionary, const char* text,
                          std::vector<uint8_t>& out, int32_t& count) {
    count = 0;
    if (!text || !*text) {
        out.clear();
        return;
    }
    Scratch& s = scratch;
    Solve(dictionary, text, s);
    out.resize(static_cast<size_t>(s.total));  // every byte is written below
    // A text of codes that encode to nothing ("[]"): no bytes to copy, and
    // memcpy must not be given the empty vector's null pointer.
    if (out.empty()) return;
    const uint8_t* bytes = s.bytes.data();
    uint8_t* to = out.data();
    // From the start: each pick the walk reaches, plain bytes between.
    int32_t from = 0;
    for (size_t j = s.picks.size(); j-- > 0;) {
        const Pick& pick = s.picks[j];
        if (pick.at < from) continue;  // inside a word already written
        std::memcpy(to, bytes + from, static_cast<size_t>(pick.at - from));
        to += pick.at - from;
        *to++ = static_cast<uint8_t>(0x15 + pick.entry / 256);
        *to++ = static_cast<uint8_t>(pick.entry % 256);
        from = pick.at + pick.length;
    }
    std::memcpy(to, bytes + from, s.n - static_cast<size_t>(from));
    count = static_cast<int32_t>(out.size());
}

int32_t MeasureCompressedText(const CompressionDictionary& dictionary, const char* text) {
    if (!text || !*text) return 0;
    if (!BracketsBalance(text)) return -1;
    Solve(dictionary, text, scratch);
    return scratch.total;
}

Valued<int32_t> WriteCompressedText(RomImage& image, const CompressionDictionary& dictionary,
                                    int32_t offset, const char* text) {
    std::vector<uint8_t> bytes;
    int32_t encoded = 0;
    EncodeCompressedText(dictionary, text, bytes, encoded);
    return WriteTextBytes(image, offset, bytes);
}

}  // namespace qm
