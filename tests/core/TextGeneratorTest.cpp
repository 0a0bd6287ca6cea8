// Demo text: the generator never spells a word of its blocked list, in a
// dictionary word or in any row of a listing, where the labels leave the
// control codes out and so join the letters on both sides of one.

#include <gtest/gtest.h>

#include <cctype>

#include "TestFiles.h"
#include "actions/listing/Listing.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "tools/ImageBuilder.h"
#include "tools/TextGenerator.h"

namespace qm::build {
namespace {

using test::TempDir;

struct BlockedCase {
    const char* letters;
    bool blocked;
};

const BlockedCase kBlockedCases[] = {
    {"shit", true},   {"SHIT", true},    {"Shit", true},  {"bullshitter", true},
    {"class", true},  {"grape", true},   {"", false},     {"a", false},
    {"shore", false}, {"cuckoo", false}, {"duck", false}, {"sh it", false},
};

TEST(BlockedWords, MatchInAnyCaseAnywhereInAWord) {
    for (const BlockedCase& c : kBlockedCases)
        EXPECT_EQ(HoldsBlockedWord(c.letters), c.blocked) << '"' << c.letters << '"';
}

// Every run of letters in text: what a reader sees as one word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    }
    return words;
}

// The demo image (seed 1) and others, in the listings that show generated text.
TEST(DemoText, NoBlockedWordInAnyListing) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 11u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        ImageOptions options;
        options.seed = seed;
        ImageFacts facts;
        std::string error;
        ASSERT_TRUE(WriteImage(dir.File("demo.smc"), options, &error, &facts)) << error;
        for (const std::string& word : facts.words) EXPECT_FALSE(HoldsBlockedWord(word)) << word;

        Session session(test::OpenImage(dir.File("demo.smc"), RomImage::Access::ReadOnly, &error));
        ASSERT_TRUE(session.image) << error;
        for (const ListingMode mode : {ListingMode::PointerTable, ListingMode::RawText}) {
            LabelList labels;
            FillListing(session, mode, labels);
            ASSERT_GT(labels.size(), 1000u);
            for (int row = 0; row < session.EntryTable.count(); ++row)
                for (const std::string& word : Words(EntryLabel(session, row, true)))
                    EXPECT_FALSE(HoldsBlockedWord(word))
                        << "listing " << static_cast<int>(mode) << ", row " << row << ": " << word;
        }
    }
}

}  // namespace
}  // namespace qm::build
