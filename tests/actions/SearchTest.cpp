// Find: the next row after the mark whose text holds the search text.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/listing/Listing.h"
#include "actions/listing/Search.h"

namespace qm::test {
namespace {

// Runs FindNext over small listings and checks the row it answers, or -1 for no match. A Fixture
// takes the strings as raw bytes, OpenListed turns them into a Session with its EntryTable filled,
// and the search reads that session. The parameterized cases vary the mark and the text over one
// five-row listing. The plain tests then feed the found row back in as the next mark, and probe
// where in a text a match may start and end.
struct SearchCase {
    const char* name;
    int mark;
    const char* text;
    int expected;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// Rows: 0 "Hello", 1 "say HELLO", 2 "[1C 02 05]x", 3 "the x" (the stored as a
// dictionary reference), 4 "hello again".
const SearchCase kSearchCases[] = {
    {"EmptyTextTakesTheNextRow", 0, "", 1},   {"MarkRowIsNeverExamined", 0, "hello", 1},
    {"AnyLetterCase", 1, "HeLLo", 4},         {"BeforeTheFirstRow", -1, "hello", 0},
    {"CodeGroupLowerCase", 0, "[1c", 2},      {"CodeGroupAndText", 0, "05]X", 2},
    {"DictionaryWordsAsText", 0, "THE X", 3}, {"MarkOnLastRow", 4, "", -1},
    {"NeverWraps", 4, "hello", -1},           {"NoMatch", -1, "zebra", -1},
};

class FindNextCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindNextCases, FindsTheNextMatch) {
    const SearchCase& c = GetParam();
    TempDir dir;
    Fixture f;
    // Row 3 stores 15 01 instead of letters, so "THE X" can only match once the reference is
    // expanded through this word.
    f.SetWords({"the"});
    f.Strings({
        Cat(Chars("Hello"), Hex("02")),
        Cat(Chars("say HELLO"), Hex("02")),
        Hex("1C 02 05 A8 02"),
        Cat(Hex("15 01"), Cat(Chars(" x"), Hex("02"))),
        Cat(Chars("hello again"), Hex("02")),
    });
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // The expected values are row numbers, so they mean something only if all five strings were
    // listed.
    ASSERT_EQ(session.EntryTable.count(), 5);
    EXPECT_EQ(FindNext(session, c.mark, c.text).row, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindNextCases, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindNext, WalksEveryMatchThenStops) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("91 02"), Hex("91 02"), Hex("92 02"), Hex("91 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    std::vector<int> matches;
    // The mark goes 0, 1, 3, -1. Row 0 also matches but is passed over as the first mark, and a
    // search that wrapped would never end this loop.
    for (int mark = 0;;) {
        mark = FindNext(session, mark, "a").row;
        if (mark < 0) break;
        matches.push_back(mark);
    }
    EXPECT_EQ(matches, (std::vector<int>{1, 3}));
    EXPECT_STREQ(kStringNotFoundMessage, "String not found.");
    EXPECT_STREQ(kStringNotFoundCaption, "String not found");
}

// The match may start anywhere a candidate first letter is, in either case,
// end at the text's last byte, and only a to z fold.
TEST(FindNext, MatchesEveryPlaceAndOnlyFoldsAToZ) {
    TempDir dir;
    Fixture f;
    f.Strings({Cat(Chars("x"), Hex("02")), Cat(Chars("aAaB"), Hex("02")),
               Cat(Chars("zzxY"), Hex("02")), Cat(Chars("ab"), Hex("02"))});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    ASSERT_EQ(session.EntryTable.count(), 4);
    struct Case {
        const char* text;
        int expected;
    };
    // "AAB" fails at the first letter of "aAaB" and must be tried again from the second; "xyz"
    // runs out of text after "xY".
    const Case cases[] = {{"AAB", 1},  {"aab", 1}, {"xy", 2},  {"zxy", 2},
                          {"abc", -1}, {"b", 1},   {"xyz", -1}};
    for (const Case& c : cases) EXPECT_EQ(FindNext(session, 0, c.text).row, c.expected) << c.text;
}

}  // namespace
}  // namespace qm::test
