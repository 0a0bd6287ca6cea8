// Go To: a line, an identifier or an address, read from what the user typed,
// and the row of the listing it names.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/listing/GoTo.h"

namespace qm::test {
namespace {

// For input that is refused, kind, number and listing are filler, since the test stops at the
// message. The listing counts for identifiers alone.
struct ParseCase {
    const char* typed;
    bool ok;
    GoToTarget::Kind kind;
    int64_t number;  // the line, or the identifier's or address's value
    ListingMode listing;
};

TEST(GoTo, ReadsLinesIdentifiersAndAddresses) {
    using K = GoToTarget::Kind;
    // Short names keep the table readable; P also fills the listing column where it is not
    // compared.
    const ListingMode P = ListingMode::PointerTable, R = ListingMode::RawText,
                      E = ListingMode::ExpandedRom;
    const ParseCase cases[] = {
        {"1", true, K::Line, 1, P},
        {"  852 ", true, K::Line, 852, P},
        {"0", true, K::Line, 0, P},  // read, then refused as no line
        {"tpt 0F8BA3", true, K::Id, 0x0F8BA3, P},
        {"TPT  0f8ba3", true, K::Id, 0x0F8BA3, P},
        {"raw $C51B12", true, K::Id, 0xC51B12, R},
        {"raw C51B12", true, K::Id, 0xC51B12, R},
        {"exp $F00000", true, K::Id, 0xF00000, E},
        {"$C51B12", true, K::Address, 0xC51B12, P},
        {"$c51b1a", true, K::Address, 0xC51B1A, P},
        {"", false, K::Line, 0, P},
        {"abc", false, K::Line, 0, P},
        {"-3", false, K::Line, 0, P},
        {"12a", false, K::Line, 0, P},
        {"tpt", false, K::Line, 0, P},
        {"tpt 0F8BA3 x", false, K::Line, 0, P},
        {"raw $", false, K::Line, 0, P},
        {"$", false, K::Line, 0, P},
        {"$123456789", false, K::Line, 0, P},
        {"tptx 0F8BA3", false, K::Line, 0, P},
        {"12345678901", false, K::Line, 0, P},
    };
    for (const ParseCase& c : cases) {
        const GoToParse parsed = ParseGoTo(c.typed);
        EXPECT_EQ(parsed.ok, c.ok) << c.typed;
        // A refused text gives the same caption and the same wording whatever is wrong with it, so
        // one check serves for all such rows.
        if (!c.ok) {
            EXPECT_EQ(parsed.caption, "Go To") << c.typed;
            EXPECT_NE(parsed.message.find("is not a line number, an identifier such as"),
                      std::string::npos)
                << c.typed << ": " << parsed.message;
            continue;
        }
        EXPECT_EQ(parsed.target.kind, c.kind) << c.typed;
        // The target keeps a line number and an identifier's or address's value in separate
        // fields, so the kind decides which one is compared.
        if (c.kind == K::Line)
            EXPECT_EQ(parsed.target.line, c.number) << c.typed;
        else
            EXPECT_EQ(parsed.target.value, static_cast<uint32_t>(c.number)) << c.typed;
        if (c.kind == K::Id) {
            EXPECT_EQ(parsed.target.listing, c.listing) << c.typed;
        }
    }
}

// Rows: 0 "Hello" at $C51B12 (record 0F8B92), 1 "Hi" at $C51B18 (0F8BA3),
// 2 "Yo" at $C51B1B (0F8BB4).
TEST(GoTo, FindsTheRowItNames) {
    TempDir dir;
    Fixture f;
    // The end code counts in a string's length: "Hello" takes 6 bytes from $C51B12, so "Hi" starts
    // at $C51B18, and its 3 bytes put "Yo" at $C51B1B. Records are 17 bytes apart, which gives the
    // identifiers 0F8B92, 0F8BA3 and 0F8BB4.
    f.Strings(
        {Cat(Chars("Hello"), Hex("02")), Cat(Chars("Hi"), Hex("02")), Cat(Chars("Yo"), Hex("02"))});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    ASSERT_TRUE(session.image);
    ASSERT_EQ(session.EntryTable.count(), 3);

    // Lines count from 1 and rows from 0, so "1" is row 0. An identifier must match exactly:
    // 0F8BA4 is one byte off and finds nothing. An address may lie anywhere in a string; "Yo"
    // covers $C51B1B to $C51B1D, so $C51B1E is the first address past it.
    const struct {
        const char* typed;
        int row;  // -1: refused with message
        const char* message;
    } cases[] = {
        {"1", 0, ""},
        {"3", 2, ""},
        {"4", -1, "There is no line 4: the list has 3 lines."},
        {"0", -1, "There is no line 0: the list has 3 lines."},
        {"tpt 0F8BA3", 1, ""},
        {"tpt 0f8bb4", 2, ""},
        {"tpt 0F8BA4", -1, "No line of the pointer table listing is \"tpt 0F8BA4\"."},
        {"raw $C51B12", -1,
         "\"raw $C51B12\" names a string of the raw text listing, and the list shows the "
         "pointer table listing."},
        {"$C51B18", 1, ""},
        {"$C51B1C", 2, ""},  // inside "Yo"
        {"$C51B14", 0, ""},  // inside "Hello"
        {"$C51B1E", -1, "No string of the pointer table listing holds the address $C51B1E."},
        {"$C00000", -1, "No string of the pointer table listing holds the address $C00000."},
    };
    for (const auto& c : cases) {
        const GoToParse parsed = ParseGoTo(c.typed);
        ASSERT_TRUE(parsed.ok) << c.typed;
        const GoToRow found = FindGoToRow(session, ListingMode::PointerTable, parsed.target);
        EXPECT_EQ(found.ok, c.row >= 0) << c.typed;
        EXPECT_EQ(found.row, c.row) << c.typed;
        EXPECT_EQ(found.message, c.message) << c.typed;
        if (!found.ok) {
            EXPECT_EQ(found.caption, "Go To") << c.typed;
        }
    }
}

TEST(GoTo, FindsARawIdentifierInTheRawListing) {
    TempDir dir;
    Fixture f;
    f.Strings({Cat(Chars("Hello"), Hex("02")), Cat(Chars("Hi"), Hex("02"))});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    LabelList labels;
    // Replaces the pointer table rows that OpenListed filled in. FindGoToRow is told the mode
    // separately, so the listing and the mode passed below must agree.
    FillListing(session, ListingMode::RawText, labels);
    // The row is looked up by its pointer rather than fixed at 1, since a raw scan may list more
    // than the two strings put here. If no row has that pointer, the assertion after the loop ends
    // the test.
    int expected = -1;
    for (int i = 0; i < session.EntryTable.count(); ++i)
        if (session.EntryTable.entries[size_t(i)].pointer.value() == 0xC51B18) expected = i;
    ASSERT_GE(expected, 0);
    const GoToRow found =
        FindGoToRow(session, ListingMode::RawText, ParseGoTo("raw $C51B18").target);
    EXPECT_TRUE(found.ok) << found.message;
    EXPECT_EQ(found.row, expected);
}

}  // namespace
}  // namespace qm::test
