#include "text/Compressor.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "text/ControlCodes.h"
#include "text/Encoder.h"

namespace qm {

bool IsOrdinaryCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7A && c != '[' && c != ']';
}

CompressionDictionary::CompressionDictionary(const char (*words)[kDictionaryWordSize]) {
    // Built as nested maps first, then laid out flat, children sorted.
    struct Building {
        std::map<uint8_t, int> children;
        int32_t entries[3] = {};
    };
    std::vector<Building> trie(1);  // trie[0] is the root, the empty word
    for (int entry = 1; entry < kDictionaryEntries; ++entry) {
        const char* word = words[entry];
        const size_t length = strnlen(word, kDictionaryWordSize - 1);
        if (length == 0 || !std::all_of(word, word + length, IsOrdinaryCharacter)) continue;
        int node = 0;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t byte = static_cast<uint8_t>(word[i] + 0x30);
            auto found = trie[node].children.find(byte);
            if (found == trie[node].children.end()) {
                trie.emplace_back();
                found = trie[node].children.emplace(byte, static_cast<int>(trie.size() - 1)).first;
            }
            node = found->second;
        }
        // A word twice in one bank: the lower entry stands for it. Another
        // bank's entry is kept, since a code before it may refuse one bank.
        int32_t& kept = trie[node].entries[entry / 256];
        if (kept == 0) kept = entry;
        ++wordCount_;
    }

    // Node i of the flat trie is node i + 1 of the built one; the root's
    // children are the root table.
    std::fill(std::begin(root_), std::end(root_), -1);
    for (const auto& [byte, child] : trie[0].children) root_[byte] = child - 1;
    nodes_.resize(trie.size() - 1);
    for (size_t i = 1; i < trie.size(); ++i) {
        Node& node = nodes_[i - 1];
        std::copy(std::begin(trie[i].entries), std::end(trie[i].entries), node.entries);
        node.isWord = trie[i].entries[0] || trie[i].entries[1] || trie[i].entries[2];
        node.firstEdge = static_cast<int32_t>(edgeBytes_.size());
        for (const auto& [byte, child] : trie[i].children) {
            edgeBytes_.push_back(byte);
            edgeNodes_.push_back(child - 1);
        }
        node.endEdge = static_cast<int32_t>(edgeBytes_.size());
    }
}

namespace {

// The plain encoding of a text, with what the decoder will make of each byte:
// a reference may start only where a character item starts that came from
// the text's characters, and cover only such items.
struct PlainBytes {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> free;  // 1: a character item made from one of the text's characters
    // Free, and the first bytes a reference may have here (bit k: 15 + k).
    std::vector<uint8_t> startable;
};

void Split(const char* text, PlainBytes& plain) {
    std::string group;
    std::vector<uint32_t> values;
    // The same reading of groups as EncodeText: up to the next "]", or to
    // the end of the text when there is none.
    for (const char* p = text; *p;) {
        if (*p != '[') {
            plain.bytes.push_back(static_cast<uint8_t>(static_cast<unsigned char>(*p) + 0x30));
            plain.free.push_back(1);
            ++p;
            continue;
        }
        const char* close = std::strchr(p, ']');
        const char* end = close ? close : p + std::strlen(p);
        group.assign(p, end);
        group += ']';
        ParseBracketGroup(group.c_str(), values);
        for (uint32_t v : values) {
            plain.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            plain.free.push_back(0);
        }
        p = close ? close + 1 : end;
    }
}

// Walks the bytes item by item as DecodeString does. Argument bytes and the
// second byte of a reference are not items. A sub-code family byte that
// takes nothing after it still reads the next byte to pick its row, so a
// reference there must not make it pick a row that takes bytes (1D 15 does).
void MarkItems(PlainBytes& plain) {
    const std::vector<uint8_t>& b = plain.bytes;
    const size_t n = b.size();
    constexpr uint8_t kAnyFirstByte = 0x7;  // bit k: a reference may start 15 + k here
    plain.startable.assign(n, 0);
    std::vector<uint8_t> characterItem(n, 0);
    std::vector<uint8_t> firstBytes(n, kAnyFirstByte);
    for (size_t i = 0; i < n;) {
        switch (ClassifyByte(b[i])) {
            case Character:
                characterItem[i] = 1;
                i += 1;
                break;
            case DictionaryRef:
                i += 2;
                break;
            case ControlCode: {
                const bool sub = HasSubCode(b[i]);
                const int next = i + 1 < n ? b[i + 1] : kNoSubCode;
                const ControlCodeRow* row = FindControlCode(b[i], sub ? next : kNoSubCode);
                const size_t taken = row ? static_cast<size_t>(row->n) : 0;
                if (sub && taken == 0 && i + 1 < n) {
                    uint8_t allowed = 0;
                    for (int k = 0; k < 3; ++k) {
                        const ControlCodeRow* picked = FindControlCode(b[i], 0x15 + k);
                        if (!picked || picked->n == 0) allowed |= static_cast<uint8_t>(1 << k);
                    }
                    firstBytes[i + 1] = allowed;
                }
                i += 1 + taken;
                break;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        plain.free[i] = plain.free[i] && characterItem[i];
        plain.startable[i] = plain.free[i] ? firstBytes[i] : 0;
    }
}

}  // namespace

void EncodeCompressedText(const CompressionDictionary& dictionary, const char* text,
                          std::vector<uint8_t>& out, int32_t& count) {
    out.clear();
    count = 0;
    if (!text || !*text) return;
    PlainBytes plain;
    Split(text, plain);
    MarkItems(plain);
    const std::vector<uint8_t>& bytes = plain.bytes;
    const size_t n = bytes.size();

    // Fewest bytes from each position to the end, filled from the end: a
    // byte as it is, or a word over free items. The plain byte keeps a tie;
    // between two words of the same cost the longer one wins.
    std::vector<int32_t> best(n + 1, 0);
    std::vector<int32_t> word(n, 0);    // entry chosen at i, 0 for the byte itself
    std::vector<uint8_t> length(n, 1);  // bytes the choice at i covers
    // How far the free items run from each position.
    std::vector<size_t> freeEnd(n + 1, n);
    for (size_t i = n; i-- > 0;) freeEnd[i] = plain.free[i] ? freeEnd[i + 1] : i;
    for (size_t i = n; i-- > 0;) {
        best[i] = 1 + best[i + 1];
        if (!plain.startable[i]) continue;
        int32_t refCost = best[i];
        int32_t refEntry = 0;
        int refLength = 0;
        dictionary.Matches(bytes.data() + i, bytes.data() + freeEnd[i],
                           [&](int matched, const int32_t* entries) {
                               int32_t entry = 0;
                               for (int k = 0; k < 3 && !entry; ++k)
                                   if ((plain.startable[i] >> k) & 1) entry = entries[k];
                               if (!entry) return;
                               const int32_t cost = 2 + best[i + matched];
                               if (cost <= refCost) {
                                   refCost = cost;
                                   refEntry = entry;
                                   refLength = matched;
                               }
                           });
        if (refEntry != 0 && refCost < best[i]) {
            best[i] = refCost;
            word[i] = refEntry;
            length[i] = static_cast<uint8_t>(refLength);
        }
    }

    out.reserve(static_cast<size_t>(best[0]));
    for (size_t i = 0; i < n;) {
        if (word[i] == 0) {
            out.push_back(bytes[i]);
            i += 1;
        } else {
            out.push_back(static_cast<uint8_t>(0x15 + word[i] / 256));
            out.push_back(static_cast<uint8_t>(word[i] % 256));
            i += length[i];
        }
    }
    count = static_cast<int32_t>(out.size());
}

int32_t MeasureCompressedText(const CompressionDictionary& dictionary, const char* text) {
    if (!text || !*text) return 0;
    int32_t open = 0, close = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '[') ++open;
        if (*p == ']') ++close;
    }
    if (open != close) return -1;
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    EncodeCompressedText(dictionary, text, bytes, count);
    return count;
}

bool WriteCompressedText(RomImage& image, const CompressionDictionary& dictionary, int32_t offset,
                         const char* text, int32_t& count, std::string* error) {
    std::vector<uint8_t> bytes;
    int32_t encoded = 0;
    EncodeCompressedText(dictionary, text, bytes, encoded);
    count = 0;
    if (encoded == 0) return true;
    if (!image.Write(offset, bytes.data(), bytes.size(), error)) return false;
    count = encoded;
    return true;
}

}  // namespace qm
