// Compression on write: the fewest bytes on hand-made dictionaries, checked
// against a table of known results and against a search through every
// cheaper encoding, and decoding to what the plain encoding decodes to over
// the strings of generated images.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "../common/Listing.h"
#include "TestFiles.h"
#include "index/EntryTable.h"
#include "text/Compressor.h"
#include "text/Decoder.h"
#include "text/Encoder.h"
#include "tools/ImageBuilder.h"
#include "tools/TextGenerator.h"

namespace qm {
namespace {

using test::Hex;
using test::TempDir;
using test::ToHex;

using Words = std::map<int, std::string>;  // entry -> word, as decoded text

struct Dictionary {
    char table[kDictionaryEntries][kDictionaryWordSize] = {};
    explicit Dictionary(const Words& words) {
        for (const auto& [entry, word] : words)
            std::strncpy(table[entry], word.c_str(), kDictionaryWordSize - 1);
    }
};

// An image that holds a dictionary, with room for strings at kAt.
constexpr int32_t kAt = 0x51D12;
class Carrier {
public:
    Carrier(const TempDir& dir, const Words& words, std::vector<uint8_t> bytes = {}) {
        if (bytes.empty()) bytes.assign(0x100000, 0);
        Dictionary dictionary(words);
        size_t at = kDictionaryOffset;
        for (int entry = 1; entry < kDictionaryEntries; ++entry) {
            for (const char* p = dictionary.table[entry]; *p; ++p)
                bytes[at++] = static_cast<uint8_t>(*p + 0x30);
            bytes[at++] = 0;
        }
        image_ = test::OpenBytes(dir, bytes);
        words_ = LoadDictionary(*image_);
    }
    // Decodes bytes placed at kAt with END OF STRING behind them, enough
    // for a code left open at the end to take its arguments from.
    std::string Decode(std::vector<uint8_t> bytes) {
        bytes.insert(bytes.end(), 8, 0x02);
        std::string error;
        EXPECT_TRUE(test::Wrote(image_->Write(kAt, bytes.data(), bytes.size()), &error)) << error;
        return DecodeText(*image_, words_, kAt, true);
    }
    RomImage& image() { return *image_; }
    const qm::Dictionary& words() const { return words_; }

private:
    std::unique_ptr<RomImage> image_;
    qm::Dictionary words_;  // as the image holds them
};

std::vector<uint8_t> Plain(const std::string& text) {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    EncodeText(text.c_str(), bytes, count);
    return bytes;
}

std::vector<uint8_t> Compressed(const CompressionDictionary& dictionary, const std::string& text) {
    std::vector<uint8_t> bytes;
    int32_t count = -1;
    EncodeCompressedText(dictionary, text.c_str(), bytes, count);
    EXPECT_EQ(count, static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Words that overlap, share starts and ends, repeat, lie past entry 255,
// hold a blank, fill 24 characters, or hold a character no word may.
const Words kWords = {
    {1, "the"},     {2, "then"},
    {3, "he"},      {4, "hen"},
    {5, "ab"},      {6, "bcd"},
    {7, "abc"},     {8, "cde"},
    {9, "a"},       {10, "the"},
    {11, "x{y"},    {12, "lo wo"},
    {13, "bcdef"},  {20, "abcdefghijklmnopqrstuvwx"},
    {300, "Quill"}, {600, "mark"},
    {767, "zzz"},
};

struct ShortestCase {
    const char* name;
    const char* text;
    const char* bytes;  // the one shortest encoding that the ties leave
    int32_t measure;
};

void PrintTo(const ShortestCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

class Shortest : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(Shortest, FewestBytesAndTheSameDecode) {
    const ShortestCase& c = GetParam();
    const Dictionary words(kWords);
    const CompressionDictionary dictionary(words.table);
    EXPECT_EQ(ToHex(Compressed(dictionary, c.text)), c.bytes);
    EXPECT_EQ(MeasureCompressedText(dictionary, c.text), c.measure);

    TempDir dir;
    Carrier carrier(dir, kWords);
    EXPECT_EQ(carrier.Decode(Compressed(dictionary, c.text)), carrier.Decode(Plain(c.text)));
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, Shortest,
    ::testing::Values(ShortestCase{"Word", "the", "15 01", 2},
                      ShortestCase{"TieKeepsCharacters", "he", "98 95", 2},
                      ShortestCase{"OneLetterWordNeverPays", "a", "91", 1},
                      ShortestCase{"LongerWordOverShorter", "then", "15 02", 2},
                      ShortestCase{"WordThenTie", "thenhe", "15 02 98 95", 4},
                      ShortestCase{"Repeated", "thethe", "15 01 15 01", 4},
                      ShortestCase{"TieBetweenTwoSplits", "abcd", "91 15 06", 3},
                      ShortestCase{"TiesAtTwoPlaces", "abcde", "91 92 15 08", 4},
                      ShortestCase{"LongestFirstLoses", "abcdef", "91 15 0D", 3},
                      ShortestCase{"CaseMatters", "The", "84 98 95", 3},
                      ShortestCase{"WordWithAnOddCharacterIsNotUsed", "x{y", "A8 AB A9", 3},
                      ShortestCase{"WordWithABlank", "lo wo", "15 0C", 2},
                      ShortestCase{"TwentyFourCharacters", "abcdefghijklmnopqrstuvwxy", "15 14 A9",
                                   3},
                      ShortestCase{"SecondBank", "Quill", "16 2C", 2},
                      ShortestCase{"ThirdBank", "mark", "17 58", 2},
                      ShortestCase{"LastEntry", "zzz", "17 FF", 2},
                      ShortestCase{"RunsBetweenGroups", "the[00]the[02]", "15 01 00 15 01 02", 6},
                      ShortestCase{"ArgumentsStayAsTheyAre", "[04]the", "04 A4 98 95", 4},
                      ShortestCase{"AfterACompleteCode", "[1C 02]then", "1C 02 A4 15 04", 5},
                      ShortestCase{"SubCodeReaderKeepsItsByte", "[1D]then", "1D A4 15 04", 4},
                      ShortestCase{"SubCodeReaderTakesAnUnlistedBank", "[1D]Quill", "1D 16 2C", 3},
                      ShortestCase{"MenuTakesAnySubCode", "[19]the", "19 15 01", 3},
                      ShortestCase{"GroupByteTakesTheNextCharacter", "[15]the", "15 A4 98 95", 4},
                      ShortestCase{"Empty", "", "", 0},
                      // Brackets of no codes: nothing to copy (once a null pointer to memcpy).
                      ShortestCase{"CodesOfNoBytes", "[]", "", 0},
                      ShortestCase{"BracketError", "the[02", "15 01 02", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every encoding of a text that keeps its groups and spells its runs in
// characters and words, found by trying every word at every position.
// Calls found for those cheaper than limit.
void CheaperEncodings(const std::string& text, const Words& words, size_t limit,
                      const std::function<void(const std::vector<uint8_t>&)>& found) {
    std::vector<uint8_t> bytes;
    std::function<void(size_t)> from = [&](size_t at) {
        if (bytes.size() >= limit) return;
        if (at == text.size()) {
            found(bytes);
            return;
        }
        const size_t mark = bytes.size();
        if (text[at] == '[') {
            const size_t close = text.find(']', at);
            for (uint8_t b : Plain(text.substr(at, close - at + 1))) bytes.push_back(b);
            from(close + 1);
            bytes.resize(mark);
            return;
        }
        bytes.push_back(static_cast<uint8_t>(text[at] + 0x30));
        from(at + 1);
        bytes.resize(mark);
        for (const auto& [entry, word] : words) {
            if (text.compare(at, word.size(), word) != 0) continue;
            bytes.push_back(static_cast<uint8_t>(0x15 + entry / 256));
            bytes.push_back(static_cast<uint8_t>(entry % 256));
            from(at + word.size());
            bytes.resize(mark);
        }
    };
    from(0);
}

// Random short texts over two letters among the codes that read the bytes
// after them: no encoding cheaper than the compressor's decodes alike.
TEST(Shortest, NoCheaperEncodingDecodesAlike) {
    build::Random rng(14);
    const char* const kGroups[] = {"[00]", "[1D]",    "[19]", "[04]",
                                   "[15]", "[1C 02]", "[1F]", "[0A]"};
    TempDir dir;
    for (int round = 0; round < 20; ++round) {
        Words words;
        while (words.size() < 10) {
            std::string word;
            for (int i = rng.Between(1, 4); i > 0; --i) word += rng.Percent(50) ? 'a' : 'b';
            // Entries of all three banks, so that 1D meets both kinds of reference.
            words[rng.Between(1, 767)] = word;
        }
        Carrier carrier(dir, words);
        const CompressionDictionary dictionary(carrier.words().words);
        for (int t = 0; t < 40; ++t) {
            std::string text;
            for (int i = rng.Between(1, 10); i > 0; --i) {
                if (rng.Percent(15))
                    text += kGroups[rng.Below(8)];
                else
                    text += rng.Percent(50) ? 'a' : 'b';
            }
            text += "[02]";
            SCOPED_TRACE(text);
            const std::string want = carrier.Decode(Plain(text));
            const std::vector<uint8_t> best = Compressed(dictionary, text);
            ASSERT_EQ(carrier.Decode(best), want);
            CheaperEncodings(text, words, best.size(), [&](const std::vector<uint8_t>& cheaper) {
                ASSERT_NE(carrier.Decode(cheaper), want)
                    << ToHex(cheaper) << " beats " << ToHex(best);
            });
        }
    }
}

// Every string of the raw and pointer table listings of generated images:
// the compressed bytes decode as the plain ones do and are never longer; a
// text that the plain encoder gives back unchanged fits back into its own
// string; with no word that qualifies, the bytes are the plain ones.
TEST(CompressedRoundTrip, GeneratedImages) {
    qm::Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    const Dictionary none{Words{}};
    const CompressionDictionary empty(none.table);
    for (uint32_t seed : {1u, 5u}) {
        SCOPED_TRACE(seed);
        build::ImageOptions options;
        options.seed = seed;
        std::vector<uint8_t> bytes = build::BuildImage(options);
        TempDir dir;
        auto image = test::OpenBytes(dir, bytes, "generated.smc");
        TextDictionary = LoadDictionary(*image);
        const CompressionDictionary dictionary(TextDictionary.words);
        ASSERT_EQ(dictionary.WordCount(), 767);

        struct Row {
            int32_t size;
            std::string text;
            std::vector<uint8_t> plain, compressed;
        };
        std::vector<Row> rows;
        std::set<int32_t> seen;
        for (ListingMode mode : {ListingMode::PointerTable, ListingMode::RawText}) {
            test::BuildTable(*image, TextDictionary, Log, mode, EntryTable);
            for (const TextEntry& e : EntryTable.entries) {
                const int32_t offset = SnesToFileOffset(e.pointer);
                if (!seen.insert(offset).second) continue;
                Row row;
                row.text = DecodeText(*image, TextDictionary, offset, true, &row.size);
                if (row.text.size() >= kEditTextSize - 1) continue;  // cut: not the string's text
                row.plain = Plain(row.text);
                row.compressed = Compressed(dictionary, row.text);
                ASSERT_EQ(ToHex(Compressed(empty, row.text)), ToHex(row.plain)) << row.text;
                const bool bracketError = MeasureEditText(row.text.c_str()) == -1;
                ASSERT_EQ(MeasureCompressedText(dictionary, row.text.c_str()),
                          bracketError ? -1 : static_cast<int32_t>(row.compressed.size()));
                rows.push_back(std::move(row));
            }
        }

        // Both encodings of every row behind the image, each ended, decoded there.
        std::vector<std::pair<size_t, size_t>> placed;
        for (const Row& row : rows) {
            placed.emplace_back(bytes.size(), 0);
            bytes.insert(bytes.end(), row.plain.begin(), row.plain.end());
            bytes.insert(bytes.end(), 8, 0x02);
            placed.back().second = bytes.size();
            bytes.insert(bytes.end(), row.compressed.begin(), row.compressed.end());
            bytes.insert(bytes.end(), 8, 0x02);
        }
        auto carrier = test::OpenBytes(dir, bytes, "carrier.smc");
        TextDictionary = LoadDictionary(*carrier);
        int shorter = 0, fitPlain = 0, fitCompressed = 0, unchanged = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const std::string plain =
                DecodeText(*carrier, TextDictionary, static_cast<int32_t>(placed[i].first), true);
            const std::string compressed =
                DecodeText(*carrier, TextDictionary, static_cast<int32_t>(placed[i].second), true);
            ASSERT_EQ(compressed, plain) << row.text;
            ASSERT_LE(row.compressed.size(), row.plain.size());
            if (row.compressed.size() < row.plain.size()) ++shorter;
            if (row.plain.size() <= static_cast<size_t>(row.size)) ++fitPlain;
            if (row.compressed.size() <= static_cast<size_t>(row.size)) ++fitCompressed;
            if (plain != row.text) continue;
            ++unchanged;
            ASSERT_LE(row.compressed.size(), static_cast<size_t>(row.size)) << row.text;
        }
        EXPECT_GT(shorter, 1000);
        EXPECT_GT(unchanged, 3000);
        RecordProperty("rows" + std::to_string(seed), static_cast<int>(rows.size()));
        RecordProperty("fitPlain" + std::to_string(seed), fitPlain);
        RecordProperty("fitCompressed" + std::to_string(seed), fitCompressed);
    }
}

TEST(WriteCompressedText, WritesTheCompressedBytesWhole) {
    TempDir dir;
    Carrier carrier(dir, kWords);
    const Dictionary words(kWords);
    const CompressionDictionary dictionary(words.table);
    const Valued<int32_t> written =
        WriteCompressedText(carrier.image(), dictionary, kAt, "then he[02]");
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.value, 6);
    ImageReader reader(carrier.image(), kAt);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 7; ++i) bytes.push_back(static_cast<uint8_t>(reader.Get()));
    EXPECT_EQ(ToHex(bytes), "15 02 50 98 95 02 00");
    const Valued<int32_t> none = WriteCompressedText(carrier.image(), dictionary, kAt, "");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.value, 0);
}

}  // namespace
}  // namespace qm
