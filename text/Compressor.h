#pragma once
// Edit text to image bytes with dictionary references wherever they make the
// string shorter: the compressed counterparts of MeasureEditText, EncodeText
// and WriteEncodedText. The bytes decode to what the plain encoding of the
// same text decodes to, so a text that comes back unchanged from the plain
// encoder comes back unchanged from this one.

#include <cstdint>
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
// 767 made of ordinary characters only), in a trie over their bytes. Build
// it once per loaded dictionary; encoding with it reads nothing else.
class CompressionDictionary {
public:
    // words: the 768 entries as LoadDictionary stores them (already mapped,
    // zero-terminated); entry 0 is never used.
    explicit CompressionDictionary(const char (*words)[kDictionaryWordSize]);

    int WordCount() const { return wordCount_; }  // entries that qualified

    // Calls found(length, entries) for every word that the bytes from at on
    // begin with, shortest first, reading no further than end. entries[k]
    // is the lowest entry of bank k (first byte 15 + k) that holds the
    // word, 0 if none; a word may stand in the table more than once.
    template <typename Found>
    void Matches(const uint8_t* at, const uint8_t* end, Found&& found) const {
        int node = root_[*at];
        for (int length = 1; node >= 0; ++length) {
            if (nodes_[node].isWord) found(length, nodes_[node].entries);
            if (++at == end) return;
            node = Child(node, *at);
        }
    }

private:
    struct Node {
        int32_t firstEdge = 0;  // its children: edgeBytes_/edgeNodes_ [firstEdge, endEdge)
        int32_t endEdge = 0;
        bool isWord = false;    // a word ends here
        int32_t entries[3] = {};  // per bank, the lowest entry whose word it is
    };
    int Child(int node, uint8_t byte) const {
        for (int32_t e = nodes_[node].firstEdge; e < nodes_[node].endEdge; ++e)
            if (edgeBytes_[e] == byte) return edgeNodes_[e];
        return -1;
    }

    int32_t root_[256];              // first byte's node, -1 if no word begins with it
    std::vector<Node> nodes_;
    std::vector<uint8_t> edgeBytes_;  // sorted within each node
    std::vector<int32_t> edgeNodes_;
    int wordCount_ = 0;
};

// -1 when the counts of "[" and "]" differ (as MeasureEditText), else the
// number of bytes the text compresses to.
int32_t MeasureCompressedText(const CompressionDictionary& dictionary, const char* text);

// Each run of characters outside bracketed groups in the fewest bytes, a
// reference costing 2; on a tie the characters stay as they are. Groups are
// read as EncodeText reads them.
void EncodeCompressedText(const CompressionDictionary& dictionary, const char* text,
                          std::vector<uint8_t>& out, int32_t& count);

// Compresses and writes the text at a file offset, whole. count receives the
// bytes written. False with *error set when the write failed.
bool WriteCompressedText(RomImage& image, const CompressionDictionary& dictionary, int32_t offset,
                         const char* text, int32_t& count, std::string* error);

}  // namespace qm
