// The checks before a write: one table of cases per check, then every
// string of generated images applied unchanged, which must trip none.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/edit/Apply.h"
#include "actions/edit/PreWriteCheck.h"
#include "actions/listing/Listing.h"
#include "text/CharTable.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

using Problem = PreWriteProblem;

// One row of a check table, used by both the plain and the table suites. original and text go to
// CheckBeforeWriting; the other fields are what must come back. Both wordings are compared whole,
// not searched, so a case that expects no problem has to give two empty strings.
struct CheckCase {
    const char* name;
    const char* original;  // the string's text as the decoder shows it
    const char* text;      // the new text
    Problem problem;
    const char* message;  // the window's, for line 14
    const char* refusal;  // the import report's
};
// GoogleTest finds this overload through the argument's namespace, so a failing case prints its
// name instead of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const CheckCase kCheckCases[] = {
    // Incomplete codes.
    {"LetterAsCodeGroup", "Press [0A 12 34 C5 00] or [0B 01][02]", "Appuie sur [A] ou [B][02]",
     Problem::IncompleteCode, "The code [0A] at line 1, column 12 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at column 12"},
    {"OneArgumentShort", "[1C 02 05]Hi[02]", "[1C 02]Hi[02]", Problem::IncompleteCode,
     "The code [1C 02] at line 1, column 1 needs 1 more byte in its group.",
     "refused: incomplete code [1C 02] at column 1"},
    {"CodeLaterInItsGroup", "Hi[00 1C 02 05][02]", "Hi[00 1C]A[02]", Problem::None, "", ""},
    {"SubCodeFromTheCharacters", "Hi[02]", "Hi[00 1F]Abc[02]", Problem::IncompleteCode,
     "The code [1F] at line 1, column 7 needs 3 more bytes in its group.",
     "refused: incomplete code [1F] at column 7"},
    // A line break inside a group still starts a line (and reads as 00).
    {"OnSecondLine", "Hi[02]", "Hi[00 \r\n 0A]x[02]", Problem::IncompleteCode,
     "The code [0A] at line 2, column 2 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at line 2, column 2"},
    {"GroupFollowedByGroup", "[0A 12 34 C5 00][02]", "[0A][12 34 C5 00][02]", Problem::None, "",
     ""},
    {"GroupsSplitWithinArguments", "[1C 0A 01 02 03 04][02]", "[1C 0A 01][02 03 04][02]",
     Problem::None, "", ""},
    {"BlankBetweenGroupsBreaksThem", "[0A 12 34 C5 00][02]", "[0A] [12 34 C5 00][02]",
     Problem::IncompleteCode, "The code [0A] at line 1, column 1 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at column 1"},
    {"UnlistedSubCodeTakesNothing", "[1C]B[02]", "[1C]Bonjour[02]", Problem::None, "", ""},
    {"MenuTakesNoSubCode", "Hi[19]A[02]", "Salut[19]A[02]", Problem::None, "", ""},
    {"CodeAtTheVeryEnd", "Hi[02]", "Hi[0A 12]", Problem::IncompleteCode,
     "The code [0A 12] at line 1, column 3 needs 3 more bytes in its group.",
     "refused: incomplete code [0A 12] at column 3"},
    {"FamilyCodeAtTheVeryEnd", "Hi[02]", "Hi[1C]", Problem::IncompleteCode,
     "The code [1C] at line 1, column 3 needs 1 more byte in its group.",
     "refused: incomplete code [1C] at column 3"},
    {"CodesOnlyDisplay", "[78 99 0A 12 34 C5 00 02]", "[78 99 0A 12 34 C5 00 02]", Problem::None,
     "", ""},
    {"ArgumentsThatLookLikeText", "[1C 05 78]Hi[02]", "[1C 05 78]Salut[02]", Problem::None, "", ""},
    // End of string.
    {"MissingFinalEnd", "Je te montre la gare.[13 02]", "Je te montre la gare.[13]",
     Problem::NoEndCode,
     "Line 14 does not end with [02] as the string did: the game would read on into the bytes "
     "after it.",
     "refused: no end code"},
    {"EndAmongArgumentsIsNoEnd", "Hi[02]", "Hi[1C 02 05]", Problem::NoEndCode,
     "Line 14 does not end with [02] as the string did: the game would read on into the bytes "
     "after it.",
     "refused: no end code"},
    {"EndAfterAnArgumentEnd", "Hi[1C 02 05 02]", "Salut[1C 02 05 02]", Problem::None, "", ""},
    {"StringWithoutEndNeedsNone", "Hi", "Salut", Problem::None, "", ""},
    {"TextAfterEnd", "Je te montre la gare.[02]", "Je te montre la gare[02]. Suis-moi",
     Problem::TextAfterEnd,
     "Line 14 has text after its end code [02] at line 1, column 21, which the game never shows.",
     "refused: text after the end code [02] at column 21"},
    {"GroupAfterEnd", "Hi[02]", "Hi[00 02 03]", Problem::TextAfterEnd,
     "Line 14 has text after its end code [02] at line 1, column 7, which the game never shows.",
     "refused: text after the end code [02] at column 7"},
    {"EmptyGroupAfterEnd", "Hi[02]", "Hi[02][]", Problem::None, "", ""},
    // What the string's own text has is not the new text's slip.
    {"OddStringKeepsItsOwn", "a[b]c[02]", "a[b]c[02]", Problem::None, "", ""},
    {"IncompleteFirstThenEnd", "Hi[02]", "Hi[0A]", Problem::IncompleteCode,
     "The code [0A] at line 1, column 3 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at column 3"},
};

// These cases call CheckBeforeWriting without its character table argument; TableChecks below
// covers the calls that pass one.
class PreWriteChecks : public ::testing::TestWithParam<CheckCase> {};

// One call gives the finding, and both wordings are made from that same finding, so the window and
// the import report cannot disagree about a place. The code comparison in check.codes is left to
// PreWriteCodes.
TEST_P(PreWriteChecks, FindTheFirstSlip) {
    const CheckCase& c = GetParam();
    const PreWriteCheck check = CheckBeforeWriting(c.original, c.text);
    EXPECT_EQ(check.finding.problem, c.problem);
    EXPECT_EQ(PreWriteMessage(check.finding, 14), c.message);
    EXPECT_EQ(PreWriteRefusal(check.finding), c.refusal);
    // Passed() has to agree with the problem in both directions, since callers may ask either.
    EXPECT_EQ(check.Passed(), c.problem == Problem::None);
}

// The case's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique within its table.
INSTANTIATE_TEST_SUITE_P(Cases, PreWriteChecks, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through a table (UTF-8 texts): a letter of several bytes is one character
// and one column, and a line break under *00 starts a line.
const CheckCase kTableCases[] = {
    {"ColumnsCountLetters", "Hi[02]", "\xC3\xA9t\xC3\xA9 [0A]x[02]", Problem::IncompleteCode,
     "The code [0A] at line 1, column 5 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at column 5"},
    // U+0680's first byte, read as a letter would be, is the jump code 0A.
    {"LetterWhoseBytesLookLikeACode", "Hi[02]", "Hi \xDA\x80 you[02]", Problem::None, "", ""},
    {"LineBreakBeforeTheEnd", "Hi[02]", "Salut\r\n[0A]x[02]", Problem::IncompleteCode,
     "The code [0A] at line 2, column 1 needs 4 more bytes in its group.",
     "refused: incomplete code [0A] at line 2, column 1"},
};

// A separate fixture class is needed because a TEST_P body belongs to its class: here each case
// must run with the parsed table.
class TableChecks : public ::testing::TestWithParam<CheckCase> {};

// For "été [0A]x[02]" written in UTF-8, the bracket is the fifth character but the seventh byte.
// Expecting column 5 therefore shows that letters are counted and not bytes.
TEST_P(TableChecks, FindTheFirstSlip) {
    const CheckCase& c = GetParam();
    const CharTableResult table = ParseCharTable("91=\xC3\xA9\nB0=\xC3\xB1\n*00\n", "t.tbl");
    // Stops the test here when the table text does not parse, because the table pointer is used
    // straight afterwards.
    ASSERT_TRUE(table.ok) << table.message;
    // The check borrows a plain pointer; the local result owns the table and outlives the call.
    const PreWriteCheck check = CheckBeforeWriting(c.original, c.text, table.table.get());
    EXPECT_EQ(check.finding.problem, c.problem);
    EXPECT_EQ(PreWriteMessage(check.finding, 14), c.message);
    EXPECT_EQ(PreWriteRefusal(check.finding), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Table, TableChecks, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One comparison of the codes in two texts. Only the warning is expected here, so a text may also
// trip a check, as one that loses its end code does.
struct CodesCase {
    const char* name;
    const char* original;
    const char* text;
    const char* warning;  // empty: none
};

// Line breaks and waits such as [00], [03 00], [13] and [01 14] may go without a warning. Of
// several differences only the first is named, and a changed code counts as the old one missing:
// [1C 02 05] turned into [1C 02 06] reports [1C 02 05]. InsertedBeforeAKeptOne shows that codes
// are not compared place by place: [1C 05 07] moves from first to second and is still recognised,
// so only [1C 02 01] is reported as added.
const CodesCase kCodesCases[] = {
    {"Same", "[1C 02 05]Hi[03 00]Yo[02]", "[1C 02 05]Salut[03 00]Toi[02]", ""},
    {"BreaksAndWaitsLeftOut", "Hi[03 00]there[13]go[01 14][02]", "Salut[00]toi[02]", ""},
    {"CodeMissing", "[1C 02 05]Hi[02]", "Salut[02]", "warning: codes differ ([1C 02 05] missing)"},
    {"CodeAdded", "Hi[02]", "Salut[1F 02 05][02]", "warning: codes differ ([1F 02 05] added)"},
    {"CodeChanged", "[1C 02 05]Hi[02]", "[1C 02 06]Hi[02]",
     "warning: codes differ ([1C 02 05] missing)"},
    {"FirstOfTwoNamed", "[1C 02 05]Hi[1C 05 07][02]", "Hi[02]",
     "warning: codes differ ([1C 02 05] missing)"},
    {"InsertedBeforeAKeptOne", "Hi[1C 05 07][02]", "Hi[1C 02 01 1C 05 07][02]",
     "warning: codes differ ([1C 02 01] added)"},
    {"EndMissing", "Hi[02]", "Salut", "warning: codes differ ([02] missing)"},
};

TEST(PreWriteCodes, NameTheFirstCodeMissingOrAdded) {
    for (const CodesCase& c : kCodesCases) {
        const PreWriteCheck check = CheckBeforeWriting(c.original, c.text);
        // The case's name is streamed because one loop runs all cases, and without it a failure
        // would not say which one it was.
        EXPECT_EQ(CodeChangeWarning(check.codes), c.warning) << c.name;
        // The first character of an empty string is its terminating zero, so this expects the flag
        // to be set exactly when a warning is expected.
        EXPECT_EQ(check.codes.differ, *c.warning != 0) << c.name;
    }
}

// ---- Apply Changes asks the checks ----

TEST(PreWriteApply, RefusesUntilTheChecksAreOff) {
    // Three calls on one session and one options object: a real write that is refused, a dry run
    // that is refused, and the first text again with the checks off. The order matters, because
    // the first two must leave the string as "Hello[02]" for the last comparison to hold.
    TempDir dir;
    Fixture f;
    // The returned offsets index the image's bytes, and are used below to patch the expected file.
    const auto offsets = f.Strings({Cat(Chars("Hello"), Hex("02")), Cat(Chars("Yo"), Hex("02"))});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    ASSERT_TRUE(session.image);

    ApplyOptions options;
    options.preventOverwrites = false;
    ApplyResult r = ApplyChanges(session, 0, "Hi", options);
    EXPECT_EQ(r.outcome, ApplyResult::Outcome::PreWriteCheck);
    EXPECT_EQ(r.caption, "Pre-Write Check");
    EXPECT_EQ(r.message,
              "Line 1 does not end with [02] as the string did: the game would read on into "
              "the bytes after it.");
    // Comparing the whole file shows that the refusal came before any byte was written, not only
    // that the outcome says so.
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);

    // A dry run has to reach the same checks, or it would promise a write that the real call then
    // refuses.
    options.dryRun = true;
    r = ApplyChanges(session, 0, "Hi[0A]", options);
    EXPECT_EQ(r.outcome, ApplyResult::Outcome::PreWriteCheck);
    EXPECT_EQ(r.message, "The code [0A] at line 1, column 3 needs 4 more bytes in its group.");

    options.dryRun = false;
    // Only the checks are switched off. The text is the one refused at first, so the changed
    // outcome can come from nothing else.
    options.checks = false;
    r = ApplyChanges(session, 0, "Hi", options);
    EXPECT_EQ(r.outcome, ApplyResult::Outcome::Written);
    std::vector<uint8_t> expected = f.bytes;
    const std::vector<uint8_t> hi = Chars("Hi");
    // Without an end code just two bytes change. "Hello" becomes "Hillo" in the file, and its old
    // 02 and everything after it stay as they were.
    std::copy(hi.begin(), hi.end(), expected.begin() + offsets[0]);
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == expected);
}

// The larger-text message names relocation where it can help: on an
// expanded image, for a string below the expanded area.
TEST(PreWriteApply, LargerTextOnAnExpandedImageNamesRelocation) {
    // Both kinds of image run through the same steps, so the longer message is shown to depend on
    // the image's size alone.
    for (const bool expanded : {false, true}) {
        TempDir dir;
        Fixture f;
        f.Strings({Cat(Chars("Hi"), Hex("02"))});
        // The growth has to come before OpenListed, which puts these bytes in the file. Zeros are
        // added at the end, so the string placed just above keeps its offset.
        if (expanded) f.bytes.resize(0x400200, 0);
        auto listed = f.OpenListed(dir);
        ASSERT_TRUE(listed->image);
        // "Hello[02]" needs six bytes where "Hi" and its end code take three. The text ends with
        // [02] as the string did, so the pre-write checks let it through to the size check.
        const ApplyResult r = ApplyChanges(*listed, 0, "Hello[02]", true);
        EXPECT_EQ(r.outcome, ApplyResult::Outcome::TooLarge);
        EXPECT_EQ(r.canRelocate, expanded);
        EXPECT_EQ(r.message, std::string(kTooLargeMessage) +
                                 (expanded ? "\nEdit > Relocate to Free Space moves it to the "
                                             "expanded area."
                                           : ""));
    }
}

// ---- The key guard: the decoder's own texts trip nothing ----

struct ImageCase {
    // One generated image. The two cases through a table repeat the seeds 1 and 7 of cases without
    // one, so the same strings are read both ways.
    const char* name;
    uint32_t seed;
    // Also adds the listing of the expanded area to the modes that are walked.
    bool expanded;
    bool table = false;  // shown through a table: letters of two bytes, the brackets' bytes
                         // as letters, a code byte as a letter and *00 line breaks
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class UnchangedStrings : public ::testing::TestWithParam<ImageCase> {};

// Each row is shown as the edit box would show it and applied unchanged as a dry run, in both
// displays. Rows without decoded brackets are then checked a second time by CheckBeforeWriting
// alone. A failure means that the decoder and the checks read some code differently.
TEST_P(UnchangedStrings, TripNoCheck) {
    const ImageCase& c = GetParam();
    TempDir dir;
    build::ImageOptions options;
    options.seed = c.seed;
    options.expanded = c.expanded;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("generated.smc"), options, &error)) << error;
    Session session(
        test::OpenImage(dir.File("generated.smc"), RomImage::Access::ReadWrite, &error));
    ASSERT_TRUE(session.image) << error;
    if (c.table) {
        const CharTableResult table =
            ParseCharTable("91=\xC3\xA9\n8B=\xC3\xA4\n8D=\xC3\xB6\nB0=\xC3\xB1\n*00\n", "t.tbl");
        ASSERT_TRUE(table.ok) << table.message;
        // The result is local to this block, so the session takes its own copy of the pointer and
        // keeps the table for the listings below. The table is set before FillListing and before
        // any text is shown.
        session.Table = table.table;
    }

    int checked = 0, withCodes = 0;
    std::vector<ListingMode> modes{ListingMode::PointerTable, ListingMode::RawText};
    if (c.expanded) modes.push_back(ListingMode::ExpandedRom);
    for (const ListingMode mode : modes) {
        LabelList labels;
        FillListing(session, mode, labels);
        ApplyOptions dry;
        dry.preventOverwrites = false;
        // A dry run leaves the image alone, so no row can disturb the strings of the rows after
        // it.
        dry.dryRun = true;
        for (int row = 0; row < session.EntryTable.count(); ++row) {
            for (const DisplayMode display : {DisplayMode::TextAndCodes, DisplayMode::CodesOnly}) {
                const std::string text = ShowEntryText(session, row, display, mode).editText;
                const ApplyResult r = ApplyChanges(session, row, text.c_str(), dry);
                // Only this outcome fails the test; any other result of the dry run is accepted.
                // The assertion ends the test at the first bad row, and the text is printed with
                // it.
                ASSERT_NE(r.outcome, ApplyResult::Outcome::PreWriteCheck)
                    << int(mode) << " row " << row << ": " << text << "\n"
                    << r.message;
                ++checked;
            }
            // Read by the checks alone, with nothing excused as the string's
            // own: a string without the bytes 8B and 8D, which decode to
            // brackets, shows no slip at all.
            const int32_t offset =
                SnesToFileOffset(session.EntryTable.entries[size_t(row)].pointer);
            // This second decode serves only the search for brackets. The edit text cannot be
            // searched instead, since it also writes codes as bracketed groups.
            char plain[kEditTextSize];
            int32_t size = 0;
            session.Decode(offset, plain, false, false, size);
            if (std::string(plain).find_first_of("[]") != std::string::npos) continue;
            const std::string text =
                ShowEntryText(session, row, DisplayMode::TextAndCodes, mode).editText;
            // The session's table goes along, because the text was made through it; a check
            // without it would read the letters as other bytes.
            const PreWriteCheck alone = CheckBeforeWriting("", text, session.Table.get());
            // Unlike the dry runs above, this goes on after a failure, so one run lists every
            // string that trips a check.
            EXPECT_TRUE(alone.Passed()) << int(mode) << " row " << row << ": " << text << "\n"
                                        << PreWriteMessage(alone.finding, row + 1);
            ++withCodes;
        }
    }
    // Guards against a pass with nothing tested, as when a listing comes back empty. Each row adds
    // two to checked, one for each display, so over 2000 means more than 1000 rows.
    EXPECT_GT(checked, 2000);
    // Counted apart, because rows with decoded brackets are skipped before they get here.
    EXPECT_GT(withCodes, 500);
}

INSTANTIATE_TEST_SUITE_P(Images, UnchangedStrings,
                         ::testing::Values(ImageCase{"Seed1", 1, false},
                                           ImageCase{"Seed2", 2, false},
                                           ImageCase{"SeedC0FFEE", 0xC0FFEE, false},
                                           ImageCase{"Seed7Expanded", 7, true},
                                           ImageCase{"Seed1ThroughATable", 1, false, true},
                                           ImageCase{"Seed7ExpandedThroughATable", 7, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
