#pragma once
// Edit text to image bytes with dictionary references wherever they make the
// string shorter: the compressed counterparts of MeasureEditText, EncodeText
// and WriteEncodedText. The bytes decode to what the plain encoding of the
// same text decodes to, so a text that comes back unchanged from the plain
// encoder comes back unchanged from this one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rom/RomImage.h"
#include "text/Decoder.h"

namespace qm {

// A character a dictionary word may hold to be used: one that encodes to a
// character byte (blank to lower-case z) and is no bracket, since a word
// decodes into the text as it stands.
bool IsOrdinaryCharacter(char c);

// The words of one dictionary that a reference may stand for (entries 1 to
// 767 made of ordinary characters only), in a burst trie: its first three
// levels are one small hash table by the first three bytes, each leading to
// the few words that begin with them, shortest first; a filter by the first
// four bytes says whether to look at all. Build it once per loaded
// dictionary; encoding with it reads nothing else.
class CompressionDictionary {
public:
    // words: the 768 entries as LoadDictionary stores them (already mapped,
    // zero-terminated); entry 0 is never used. table, when given, is the one
    // texts are written through: a word qualifies when the table shows each
    // of its bytes as a character, and the texts encoded with this
    // dictionary go through it.
    explicit CompressionDictionary(const char (*words)[kDictionaryWordSize],
                                   std::shared_ptr<const CharTable> table = nullptr);

    const CharTable* Table() const { return table_.get(); }

    int WordCount() const { return wordCount_; }  // entries that qualified

    // Bytes that must be readable past end for Matches and MayBegin.
    static constexpr size_t kPadding = 8;

    // 1 when some word of three or more characters may begin where the
    // four bytes are b0 | b1 << 8 | b2 << 16 | b3 << 24, b3 given as 0 when
    // it cannot be part of a word; else 0. Without a branch, since it is
    // asked at nearly every position of a text, and mostly the answer is no.
    uint32_t MayBegin(uint32_t four) const {
        const uint32_t bit = four * 0x9E3779B1u >> (32 - kStartBits);
        return static_cast<uint32_t>(starts_[bit >> 6] >> (bit & 63)) & 1u;
    }

    // Calls found(length, entries) for every word of three or more
    // characters (a shorter one never saves a byte) that the bytes from at
    // on begin with, shortest first, reading no further than end (and its
    // padding, whose bytes it ignores). entries[k] is the lowest entry of
    // bank k (first byte 15 + k) that holds the word, 0 if none: a word may
    // stand in the table more than once.
    template <typename Found>
    void Matches(const uint8_t* at, const uint8_t* end, Found&& found) const {
        const ptrdiff_t room = end - at;
        if (room < 3) return;
        const uint32_t key = Key(at);
        uint32_t slot = Hash(key);
        while (slots_[slot].key != key) {
            if (slots_[slot].key == 0) return;
            slot = (slot + 1) & mask_;
        }
        const Word* word = &words_[slots_[slot].first];
        const Word* const last = word + slots_[slot].count;
        for (; word < last && word->length <= room; ++word)
            if (Same(at, &bytes_[word->offset], word->length)) found(word->length, word->entries);
    }

private:
    struct Slot {
        uint32_t key = 0;    // the first three bytes; 0 for an empty slot (no word byte is 0)
        uint16_t first = 0;  // its words in words_
        uint16_t count = 0;
    };
    struct Word {
        uint32_t offset = 0;  // its bytes in bytes_, padded to whole eight-byte blocks
        int32_t length = 0;
        int32_t entries[3] = {};  // per bank
    };
    static uint32_t Key(const uint8_t* at) {
        return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
               static_cast<uint32_t>(at[2]) << 16;
    }
    uint32_t Hash(uint32_t key) const { return key * 0x9E3779B1u >> shift_; }
    // Eight bytes at a time; the last block compares only the bytes it holds.
    static bool Same(const uint8_t* text, const uint8_t* word, int length) {
        for (int done = 0;; done += 8) {
            uint64_t a, b;
            std::memcpy(&a, text + done, 8);
            std::memcpy(&b, word + done, 8);
            const int left = length - done;
            if (left <= 8) return ((a ^ b) & kLeading[left]) == 0;
            if (a != b) return false;
        }
    }
    static const uint64_t kLeading[9];  // the first k bytes of a block

    // A filter of 2^18 bits, a few thousand of them set, by the first four
    // bytes of each word (a word of three: with every byte after it that
    // may follow, and 0); what it lets through, the table decides.
    static constexpr int kStartBits = 18;
    void SetStart(uint32_t four) {
        const uint32_t bit = four * 0x9E3779B1u >> (32 - kStartBits);
        starts_[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    std::vector<uint64_t> starts_ = std::vector<uint64_t>((1u << kStartBits) / 64, 0);

    std::vector<Slot> slots_;
    uint32_t mask_ = 0;
    int shift_ = 32;  // 32 less the bits of a slot number
    std::vector<Word> words_;
    std::vector<uint8_t> bytes_;
    int wordCount_ = 0;
    std::shared_ptr<const CharTable> table_;
};

// -1 when the counts of "[" and "]" differ (as MeasureEditText), else the
// number of bytes the text compresses to.
int32_t MeasureCompressedText(const CompressionDictionary& dictionary, const char* text);

// Each run of characters outside bracketed groups in the fewest bytes, a
// reference costing 2; on a tie the characters stay as they are. Groups are
// read as EncodeText reads them.
void EncodeCompressedText(const CompressionDictionary& dictionary, const char* text,
                          std::vector<uint8_t>& out, int32_t& count);

// Compresses and writes the text at a file offset, whole: the bytes written,
// or why the write failed (and 0).
[[nodiscard]] Valued<int32_t> WriteCompressedText(RomImage& image,
                                                  const CompressionDictionary& dictionary,
                                                  int32_t offset, const char* text);

}  // namespace qm
