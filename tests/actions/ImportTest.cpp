// Importing a translated script: every reason an entry is not written in
// place, the report and its totals, the check and measure slots, and the
// round trip from an export through a file back into the image.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "ExpandedFixture.h"
#include "actions/listing/Listing.h"
#include "actions/script/ImportApply.h"
#include "actions/script/ImportPlan.h"
#include "actions/script/Script.h"
#include "actions/script/ScriptFile.h"
#include "actions/script/ScriptImport.h"
#include "text/Encoder.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// An entry's identifier is the file offset of its record in six hex digits. Record 0 is "tpt
// 0F8B92" and record 1, 17 bytes on, "tpt 0F8BA3". Expected reports are built from it, so they
// follow the record numbers of the tables below.
std::string TptId(int record) {
    char id[16];
    std::snprintf(id, sizeof id, "tpt %06X", TptRecord::kFirst + record * TptRecord::kSize);
    return id;
}

// Characters the game cannot show, outside bracketed groups: a stand-in
// for the editor's own check.
int FindUnshown(std::string_view text) {
    // Returns a byte index from 0, or -1 when nothing is wrong, while the report counts columns
    // from 1. The e with an acute accent in "Ninth" is one byte by now, at index 2, and is
    // reported at column 3. Bytes inside brackets are code digits and are passed over.
    bool group = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '[')
            group = true;
        else if (c == ']')
            group = false;
        else if (!group && (c < 0x20 || c > 0x7A))
            return static_cast<int>(i);
    }
    return -1;
}

// Three characters a byte: more than the edit box's 4000.
const std::string kLongString = [] {
    // 3 + 1400 * 3 + 4 = 4207 characters for 1402 bytes, past the 4000 the edit box holds, so the
    // exported original is cut and its entry must be refused even with a short translation.
    std::string text = "[00";
    for (int i = 0; i < 1400; ++i) text += " 00";
    return text + " 02]";
}();

// Stands for "refused: ID1 and ID2 share one string ...", the ids of the
// case and its neighbour.
const char* const kShared = "shared";

// One entry per reason, each on its own record of a small image.
struct ReasonCase {
    // The position in the table is also the record number, and some tests pick a case by its index
    // and check its name first. A new case in the middle moves the indexes 3, 6, 8, 17 and 18 used
    // below.
    const char* name;
    std::string imageText;  // the record's string ("" shares the string of the record before)
    std::string original;   // in the file; "=" for the image's text
    std::string translation;
    const char* reason;  // the report's words; "" when written in place or unchanged
};

// Sizes count encoded bytes with the end code. "The tenth[02]" has 10 and its translation 20, so
// it is too large by 10. The two long cases sit on either side of the limit: 3996 letters and
// "[02]" are 4000 characters, refused for their size alone, while one letter more is refused for
// its length. "Done[02]" is unchanged although its original differs, because the image already
// holds the translation.
const ReasonCase kReasons[] = {
    {"written in place", "Hello there[02]", "=", "Howdy[02]", ""},
    {"no translation", "Second[02]", "=", "", ""},
    {"the original again", "Third[02]", "=", "Third[02]", ""},
    {"changed since export", "Fifth[02]", "Fifth, before[02]", "Cinq[02]", "changed since export"},
    {"bracket error", "Seventh[02]", "=", "Se[venth[02]", "refused: bracket error"},
    {"character beyond 8 bits", "Eighth[02]", "=", "Ei\xE2\x82\xACth[02]",
     "refused: character '\xE2\x82\xAC' at column 3"},
    {"character the game cannot show", "Ninth[02]", "=", "Ni\xC3\xA9th[02]",
     "refused: character '\xC3\xA9' at column 3"},
    {"control character", "Ninth again[02]", "=", "\x01[02]",
     "refused: character U+0001 at column 1"},
    {"too large", "The tenth[02]", "=", "A much longer tenth[02]",
     "refused: too large by 10 bytes"},
    {"first of two on one string", "Shared[02]", "=", "Split[02]", kShared},
    {"second of two on one string", "", "=", "Other[02]", kShared},
    {"first of two alike", "Alike[02]", "=", "Same[02]", ""},
    {"second of two alike", "", "=", "Same[02]", ""},
    {"imported before", "Done[02]", "Not done[02]", "Done[02]", ""},
    {"text cut", kLongString, "=", "Short[02]", "refused: text cut"},
    {"as long as the edit box holds", "Full[02]", "=", std::string(3996, 'a') + "[02]",
     "refused: too large by 3992 bytes"},
    {"longer than the edit box holds", "Over[02]", "=", std::string(3997, 'a') + "[02]",
     "refused: longer than 4000 characters"},
    // The checks before writing; a warning is written with its entry.
    {"incomplete code", "Twelfth[02]", "=", "Dou[0A]ze[02]",
     "refused: incomplete code [0A] at column 4"},
    {"no end code", "Thirteenth[02]", "=", "Treize", "refused: no end code"},
    {"codes differ", "Four[1C 02 05]teen[02]", "=", "Quatorze[02]",
     "warning: codes differ ([1C 02 05] missing)"},
};
// Positions of the two cases that are written once the checks are off; the test that uses them
// asserts their names.
constexpr size_t kIncomplete = 17, kNoEnd = 18;

// The image with one record per case (sprite 1, movement 1), one record
// past the end of the image and the file that translates them.
struct ReasonImage {
    Fixture fixture;
    std::vector<int32_t> offsets;  // each case's string
    Script file;
};

// Strings lie back to back from kFirstString, so a write that ran past its own string would damage
// the next one and show up in a comparison of the whole file. Record numbers follow the table,
// with one more record after it that points outside the image.
ReasonImage MakeReasonImage() {
    ReasonImage r;
    int32_t at = kFirstString;
    int record = 0;
    for (const ReasonCase& c : kReasons) {
        if (!c.imageText.empty()) {
            std::vector<uint8_t> bytes;
            int32_t n = 0;
            EncodeText(c.imageText.c_str(), bytes, n);
            r.fixture.Put(at, bytes);
            r.offsets.push_back(at);
            at += n;
        } else {
            // A blank image text adds no bytes: the record gets the offset of the one before it,
            // so two entries name one string. The first case must therefore have a text of its
            // own.
            r.offsets.push_back(r.offsets.back());
        }
        r.fixture.Record(record++, FileOffsetToSnes(r.offsets.back()), 1, 1);
    }
    // Past the end of the image, which stops at 0x100000.
    r.fixture.Record(record, FileOffsetToSnes(0x200000), 1, 1);
    for (size_t i = 0; i < std::size(kReasons); ++i) {
        const ReasonCase& c = kReasons[i];
        ScriptEntry e;
        e.id = TptId(static_cast<int>(i));
        std::string imageText = c.imageText;
        // Walks back to the nearest case that has a text, the one whose string this record shares.
        // Case 10 takes "Shared[02]" from case 9, so its original matches the image and the
        // refusal comes from the sharing, not from a changed original.
        for (size_t k = i; imageText.empty(); --k) imageText = kReasons[k - 1].imageText;
        e.original = c.original == "=" ? imageText : c.original;
        ForeignCharacter foreign;
        // The conversion is expected to succeed even for the euro sign, which has no 8-bit form.
        // What it found goes along in the entry as a column and a code point, and the planner
        // later refuses the entry with them.
        EXPECT_TRUE(Utf8ToEightBit(c.translation, &e.translation, &foreign)) << c.name;
        e.foreignColumn = foreign.column;
        e.foreignCodePoint = foreign.codePoint;
        r.file.push_back(e);
    }
    // A copy of the entry that is written in place. Were its fuzzy flag ignored, it would be
    // reported as not found and the refused total would rise by one.
    ScriptEntry fuzzy = r.file[0];
    fuzzy.id = TptId(0) + "-fuzzy";  // not listed, but fuzzy entries are never refused as not found
    fuzzy.fuzzy = true;
    r.file.push_back(fuzzy);
    ScriptEntry missing;
    missing.id = "tpt 0FFFFF";
    missing.original = "Gone[02]";
    missing.translation = "Parti[02]";
    r.file.push_back(missing);
    // Its record number is the one left after the loop, equal to the number of cases. The "=" is
    // replaced in Plan by the text the listing gives this record, so the entry is refused for its
    // address and not for a changed original.
    ScriptEntry past;
    past.id = TptId(record);
    past.original = "=";  // filled from the image below
    past.translation = "X[02]";
    r.file.push_back(past);
    return r;
}

// The session owns the image and image merely points into it, so the pointer is good as long as
// the session lives. Returning the struct by value moves the unique_ptr and leaves the image where
// it is.
struct Planned {
    std::unique_ptr<Session> session;
    RomImage* image = nullptr;
    Script now;
    ImportPlan plan;
};

// Opens the image in dir, builds the script of what it holds now and plans the file against that.
// It also changes r: each "=" in the file becomes the listing's text, so r.file can be planned
// again afterwards without this step. dir must outlive the result, whose session has its image
// there.
Planned Plan(const TempDir& dir, ReasonImage& r, ImportOptions options) {
    Planned p;
    p.session = r.fixture.OpenListed(dir);
    p.image = p.session->image.get();
    p.now = BuildScript(*p.session, ListingMode::PointerTable, p.session->EntryTable.entries);
    for (ScriptEntry& e : r.file)
        if (e.original == "=")
            for (const ScriptEntry& n : p.now)
                if (n.id == e.id) e.original = n.original;
    p.plan = PlanImport(r.file, p.now, p.image->Size(), options);
    return p;
}

// The report is compared as a whole, which fixes the order of its lines as well as their words.
// The totals account for all 23 entries, 20 cases and 3 extra ones: 4 imported, 15 refused, 3
// unchanged and 1 fuzzy. Entries reported as changed since export or not found count as refused.
TEST(Import, ReportsEveryReasonAndWritesTheRest) {
    TempDir dir;
    ReasonImage r = MakeReasonImage();
    ImportOptions options;
    options.findUnshown = FindUnshown;
    Planned p = Plan(dir, r, options);
    // Turns entries that need relocation into refusals. Without it the too large ones would stay
    // at NeedsRelocation, the state another test below starts from.
    RefuseOversized(p.plan);

    std::string expected;
    for (size_t i = 0; i < std::size(kReasons); ++i) {
        std::string reason = kReasons[i].reason;
        if (reason == kShared) {
            // Both entries of a pair carry the same line, naming the two ids in record order, so
            // the second case has to step back by one to find the first id.
            const int first = static_cast<int>(kReasons[i].imageText.empty() ? i - 1 : i);
            reason = "refused: " + TptId(first) + " and " + TptId(first + 1) +
                     " share one string and have different translations";
        }
        if (!reason.empty()) expected += TptId(static_cast<int>(i)) + "\t" + reason + "\n";
    }
    expected += "tpt 0FFFFF\tnot found\n";
    expected +=
        TptId(std::size(kReasons)) + "\trefused: the string lies past the end of the image\n";
    // In place: the first and the two alike, which are one write;
    // unchanged: no translation, the original again and imported before;
    // the fuzzy one on its own.
    expected +=
        "imported 4, relocated 0, warned 1, refused 15, unchanged 3; fuzzy, not imported: 1\n";
    EXPECT_EQ(FormatImportReport(r.file, p.plan), expected);

    const std::vector<uint8_t> before = ReadBytes(p.image->Path());
    const ImportApplyResult applied = ApplyImport(*p.image, r.file, p.plan);
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(applied.written, 3u);  // the two alike are one write
    // The image as it was, with just the three expected translations laid over it. Comparing whole
    // files also catches a byte written for a refused entry or beyond the end of a shorter text.
    std::vector<uint8_t> expectedBytes = before;
    for (const char* text : {"Howdy[02]", "Same[02]", "Quatorze[02]"}) {
        // Finds the case by its translation. For "Same[02]" that is the first of the two alike;
        // the second has the same offset, so one copy covers both.
        const auto c = std::find_if(std::begin(kReasons), std::end(kReasons),
                                    [&](const ReasonCase& rc) { return rc.translation == text; });
        std::vector<uint8_t> bytes;
        int32_t n = 0;
        EncodeText(text, bytes, n);
        std::copy(bytes.begin(), bytes.end(),
                  expectedBytes.begin() + r.offsets[static_cast<size_t>(c - kReasons)]);
    }
    EXPECT_TRUE(ReadBytes(p.image->Path()) == expectedBytes);
}

// Planned as the listing is walked, every entry comes out as it does
// against the listing's whole script: every reason, in the file's order and
// backwards, forced or not.
TEST(Import, PlansFromTheListingAsFromItsScript) {
    // Four runs: each order of the file with and without force. Order matters because entries that
    // share a string are judged together, and reversing the file makes the planner meet the second
    // of a pair first.
    for (const bool force : {false, true}) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(force ? "forced" : "as is") +
                         (backwards ? ", backwards" : ""));
            TempDir dir;
            ReasonImage r = MakeReasonImage();
            ImportOptions options;
            options.findUnshown = FindUnshown;
            options.force = force;
            Planned p = Plan(dir, r, options);
            if (backwards) {
                std::reverse(r.file.begin(), r.file.end());
                // The plan made by Plan follows the old order and entries are compared by
                // position, so it has to be made again after the reversal. The "=" originals are
                // already filled in by then.
                p.plan = PlanImport(r.file, p.now, p.image->Size(), options);
            }
            // This planner gets the session instead of a finished script and takes the file's
            // entries one at a time. Finish needs the same entries in the same order as they were
            // added, since its result is matched to r.file by index.
            ListingPlanner planner(*p.session, ListingMode::PointerTable, p.image->Size(), options);
            for (const ScriptEntry& entry : r.file) ASSERT_TRUE(planner.Add(entry));
            const ImportPlan walked = planner.Finish(r.file);
            ASSERT_EQ(walked.entries.size(), p.plan.entries.size());
            EXPECT_FALSE(walked.stopped);
            for (size_t i = 0; i < walked.entries.size(); ++i) {
                const PlannedEntry& a = walked.entries[i];
                const PlannedEntry& b = p.plan.entries[i];
                SCOPED_TRACE(r.file[i].id);
                EXPECT_EQ(a.outcome, b.outcome);
                EXPECT_EQ(a.row, b.row);
                EXPECT_EQ(a.offset, b.offset);
                EXPECT_EQ(a.oldSize, b.oldSize);
                // Bytes, reasons and warnings are asked of the plan an entry belongs to, so each
                // side is read through its own plan.
                EXPECT_EQ(walked.BytesOf(a), p.plan.BytesOf(b));
                EXPECT_EQ(walked.Reason(a), p.plan.Reason(b));
                EXPECT_EQ(a.sameWrite, b.sameWrite);
                EXPECT_EQ(a.sameAs, b.sameAs);
                EXPECT_EQ(walked.Warning(a), p.plan.Warning(b));
            }
            EXPECT_EQ(FormatImportReport(r.file, walked), FormatImportReport(r.file, p.plan));
        }
    }
}

// With force, an original that no longer matches the image does not hold the entry back.
// "Cinq[02]" is 5 bytes against the 6 of "Fifth[02]", so it still goes in place, and reading it
// back stops at its own end code.
TEST(Import, ForceWritesWhatChangedSinceExport) {
    TempDir dir;
    ReasonImage r = MakeReasonImage();
    ImportOptions options;
    options.force = true;
    Planned p = Plan(dir, r, options);
    const size_t changed = 3;
    ASSERT_STREQ(kReasons[changed].name, "changed since export");
    EXPECT_EQ(p.plan.entries[changed].outcome, ImportOutcome::InPlace);
    ASSERT_TRUE(ApplyImport(*p.image, r.file, p.plan).ok);
    EXPECT_EQ(DecodeText(*p.image, p.session->TextDictionary, r.offsets[changed], true),
              "Cinq[02]");
}

// Fuzzy entries are counted on their own and plural ones refused by name;
// neither writes a byte, whatever its translation.
TEST(Import, FuzzyAndPluralEntriesWriteNothing) {
    // The fuzzy mark wins over the plural one: an entry with both is counted as fuzzy and gets no
    // line of its own. The last case has neither mark and is written, which shows that the marks
    // are what stops the others.
    const struct {
        const char* name;
        bool fuzzy, plural;
        std::string translation;
        ImportOutcome outcome;
        const char* totals;
    } cases[] = {
        {"fuzzy", true, false, "Howdy[02]", ImportOutcome::Fuzzy,
         "imported 0, relocated 0, warned 0, refused 0, unchanged 0; fuzzy, not imported: 1"},
        {"fuzzy, untranslated", true, false, "", ImportOutcome::Fuzzy,
         "imported 0, relocated 0, warned 0, refused 0, unchanged 0; fuzzy, not imported: 1"},
        {"plural", false, true, "Howdy[02]", ImportOutcome::Refused,
         "imported 0, relocated 0, warned 0, refused 1, unchanged 0"},
        {"plural and fuzzy", true, true, "Howdy[02]", ImportOutcome::Fuzzy,
         "imported 0, relocated 0, warned 0, refused 0, unchanged 0; fuzzy, not imported: 1"},
        {"neither", false, false, "Howdy[02]", ImportOutcome::InPlace,
         "imported 1, relocated 0, warned 0, refused 0, unchanged 0"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ReasonImage r = MakeReasonImage();
        // Keeps the first entry alone, so the totals speak of one entry. The image still has its
        // records for the other cases.
        r.file.resize(1);
        r.file[0].fuzzy = c.fuzzy;
        r.file[0].plural = c.plural;
        r.file[0].translation = c.translation;
        Planned p = Plan(dir, r, ImportOptions{});
        ASSERT_EQ(p.plan.entries.size(), 1u) << c.name;
        EXPECT_EQ(p.plan.entries[0].outcome, c.outcome) << c.name;
        const std::string report = FormatImportReport(r.file, p.plan);
        const std::string reason =
            c.plural && !c.fuzzy
                ? r.file[0].id + "\trefused: the entry has plural forms; the script has none\n"
                : "";
        EXPECT_EQ(report, reason + c.totals + "\n") << c.name;
        // Applying a plan with nothing to write must still succeed, so the bytes of the file are
        // what tells the cases apart.
        const std::vector<uint8_t> before = ReadBytes(p.image->Path());
        ASSERT_TRUE(ApplyImport(*p.image, r.file, p.plan).ok) << c.name;
        if (c.outcome != ImportOutcome::InPlace)
            EXPECT_TRUE(ReadBytes(p.image->Path()) == before) << c.name;
        else
            EXPECT_FALSE(ReadBytes(p.image->Path()) == before) << c.name;
    }
}

TEST(Import, MeasuresWithTheEncoderItIsGiven) {
    TempDir dir;
    ReasonImage r = MakeReasonImage();
    const size_t large = 8;
    ASSERT_STREQ(kReasons[large].name, "too large");
    // Stands in for compression: "much longer " as one code byte.
    ImportOptions options;
    // Replaces the encoder for both measuring and writing. "A much longer tenth[02]" drops from 20
    // bytes to 20 - 12 + 1 = 9, which fits the 10 bytes of the old string. Texts without the
    // phrase are encoded as usual.
    options.encode = [](const std::string& text, std::vector<uint8_t>& bytes) {
        std::string shorter = text;
        const size_t at = shorter.find("much longer ");
        if (at != std::string::npos) shorter.replace(at, 12, "[1F]");
        int32_t n = 0;
        EncodeText(shorter.c_str(), bytes, n);
    };
    Planned p = Plan(dir, r, options);
    const PlannedEntry& planned = p.plan.entries[large];
    ASSERT_EQ(planned.outcome, ImportOutcome::InPlace);
    const std::vector<uint8_t> bytes = p.plan.BytesOf(planned);
    // Checks the planned bytes against a sequence put together by hand, so the test does not lean
    // on the same encoder twice: 2 + 1 + 5 + 1 = 9 bytes.
    EXPECT_EQ(bytes, Cat(Chars("A "), Cat({0x1F}, Cat(Chars("tenth"), {0x02}))));
    ASSERT_TRUE(ApplyImport(*p.image, r.file, p.plan).ok);
    const std::vector<uint8_t> after = ReadBytes(p.image->Path());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin() + r.offsets[large]));
}

// Without the checks, what they refuse is written as it is, with its warning.
TEST(Import, WithoutChecksWritesWhatTheyRefuse) {
    TempDir dir;
    ReasonImage r = MakeReasonImage();
    ASSERT_STREQ(kReasons[kIncomplete].name, "incomplete code");
    ASSERT_STREQ(kReasons[kNoEnd].name, "no end code");
    ImportOptions options;
    options.findUnshown = FindUnshown;
    // Turns off the checks for incomplete codes and a missing end code. The character check is a
    // separate option and stays on, so against the first test just two entries move from refused
    // to written: refused goes from 15 to 13, imported from 4 to 6 and warned from 1 to 3.
    options.checks = false;
    Planned p = Plan(dir, r, options);
    RefuseOversized(p.plan);
    const std::string report = FormatImportReport(r.file, p.plan);
    // Code 0A is followed by a four-byte address, but here only "z", "e" and the end code come
    // after it, three bytes. That makes the code incomplete with the checks on, and with them off
    // the end code counts as missing.
    EXPECT_NE(report.find(TptId(kIncomplete) + "\twarning: codes differ ([02] missing)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(TptId(kNoEnd) + "\twarning: codes differ ([02] missing)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(
        report.find(
            "imported 6, relocated 0, warned 3, refused 13, unchanged 3; fuzzy, not imported: 1\n"),
        std::string::npos)
        << report;
    ASSERT_TRUE(ApplyImport(*p.image, r.file, p.plan).ok);
    const std::vector<uint8_t> after = ReadBytes(p.image->Path());
    // Compares just the bytes of each translation. Both are shorter than the strings they replace,
    // 7 bytes for 8 and 6 for 11, and what lies behind them is not looked at here.
    for (const size_t k : {kIncomplete, kNoEnd}) {
        std::vector<uint8_t> bytes;
        int32_t n = 0;
        EncodeText(kReasons[k].translation.c_str(), bytes, n);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin() + r.offsets[k]))
            << kReasons[k].name;
    }
}

TEST(Import, ReportsRelocationsAndRollingBack) {
    TempDir dir;
    ReasonImage r = MakeReasonImage();
    Planned p = Plan(dir, r, ImportOptions{});
    const size_t large = 8;
    ASSERT_EQ(p.plan.entries[large].outcome, ImportOutcome::NeedsRelocation);
    // The outcome and address are set by hand, so this tests the wording and the totals of the
    // report and moves nothing. A relocated entry counts as imported too: 4 from the first test, 2
    // that the missing character check lets through and this one make 7.
    p.plan.entries[large].outcome = ImportOutcome::Relocated;
    p.plan.entries[large].relocatedTo = 0xF00100;
    const std::string report = FormatImportReport(r.file, p.plan);
    EXPECT_NE(report.find(TptId(large) + "\trelocated to $F00100\n"), std::string::npos) << report;
    // Without the character check, the two characters that encode as codes
    // are written, each with its warning.
    EXPECT_NE(report.find(TptId(6) + "\twarning: codes differ ([19] added)\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("imported 7, relocated 1, warned 3, refused 12, unchanged 3; fuzzy, not "
                          "imported: 1\n"),
              std::string::npos)
        << report;
    // The last argument says that the writes were rolled back. The same plan then counts nothing
    // as imported or warned, and the 7 imported entries join the 12 refused ones as 19.
    EXPECT_NE(FormatImportReport(r.file, p.plan, true)
                  .find("imported 0, relocated 0, warned 0, refused 19, "
                        "unchanged 3; fuzzy, not imported: 1\n"),
              std::string::npos);
}

// A translation of a text that still fits its string: letters moved on by
// one, groups kept, characters dropped from the end until it fits.
std::string Translate(const ScriptEntry& e) {
    // Two bytes once encoded, so it is used where the string has at least that much room. A
    // shorter string gets its original back, which the caller does not count as translated.
    const std::string fallback = "Q[02]";
    // A text the edit box cut short (kEditTextSize) may end inside a code.
    if (MeasureEditText(e.original.c_str()) < 0 || e.original.size() < 4 ||
        e.original.size() + 1 >= static_cast<size_t>(kEditTextSize) ||
        e.original.compare(e.original.size() - 3, 3, "02]") != 0)
        return e.size >= 2 ? fallback : e.original;
    // One item for each character or whole bracketed group, so that dropping an item cannot cut a
    // group in half.
    std::vector<std::string> items;
    for (size_t i = 0; i < e.original.size();) {
        if (e.original[i] == '[') {
            const size_t close = e.original.find(']', i);
            const std::string group = e.original.substr(i, close + 1 - i);
            // A '[' that a dictionary word or a character spelled is no group.
            if (group.find_first_not_of("0123456789ABCDEF []") != std::string::npos ||
                group.find('[', 1) != std::string::npos)
                return e.size >= 2 ? fallback : e.original;
            items.push_back(group);
            i = close + 1;
        } else {
            // Letters move on within their case, "z" to "a" and "Z" to "A"; digits, spaces and
            // signs stay. The result differs from the original wherever there is a letter and
            // keeps the codes, so no warning or refusal should follow.
            char c = e.original[i++];
            if (std::islower(static_cast<unsigned char>(c)))
                c = c == 'z' ? 'a' : c + 1;
            else if (std::isupper(static_cast<unsigned char>(c)))
                c = c == 'Z' ? 'A' : c + 1;
            items.push_back(std::string(1, c));
        }
    }
    auto join = [&] {
        std::string text;
        for (const std::string& item : items) text += item;
        return text;
    };
    // A character between two groups stays: without it they would read as
    // one group, which decodes differently ([1F][02] is not [1F 02]).
    auto droppable = [&](size_t i) {
        const bool groupBefore = i > 0 && items[i - 1][0] == '[';
        const bool groupAfter = i + 1 < items.size() && items[i + 1][0] == '[';
        return items[i][0] != '[' && !(groupBefore && groupAfter);
    };
    std::string text = join();
    // Measures the encoded size again after each removal. The inner loop looks from the end for
    // the last item that may go, which keeps codes and their order intact. If none is left and the
    // text is still too large, the fallback takes over.
    while (MeasureEditText(text.c_str()) > e.size) {
        size_t i = items.size();
        while (i > 0 && !droppable(i - 1)) --i;
        if (i == 0) return e.size >= 2 ? fallback : e.original;
        items.erase(items.begin() + static_cast<long>(i - 1));
        text = join();
    }
    // A text without letters comes out as it went in and would be planned as unchanged, so it gets
    // the fallback where there is room.
    if (text == e.original) return e.size >= 2 ? fallback : e.original;
    return text;
}

struct RoundTripCase {
    const char* name;
    ScriptFormat format;
    ListingMode mode;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ImportRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Takes the builder's image through the whole path: list, export, translate, save, read, plan,
// write and decode. Two records on one string get the same translation, because Translate depends
// only on the original and its size, so they count as alike and are not refused.
TEST_P(ImportRoundTrip, EveryStringReadsBackAsItsTranslation) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("image.smc");
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, build::ImageOptions{}, &error)) << error;
    const std::vector<uint8_t> before = ReadBytes(path);
    Session session(test::OpenImage(path, RomImage::Access::ReadWrite, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;
    LabelList labels;
    FillListing(session, c.mode, labels);

    Script exported = BuildScript(session, c.mode, session.EntryTable.entries);
    // Guards against a listing that came out nearly empty, with which the rest would pass without
    // testing much.
    ASSERT_GT(exported.size(), 1000u);
    size_t translated = 0;
    for (ScriptEntry& e : exported) {
        // A record may point past the end of the image, where no string is;
        // a cut text is refused whatever its translation.
        if (SnesToFileOffset(e.pointer) >= image->Size() || e.cut) continue;
        e.translation = Translate(e);
        translated += e.translation != e.original;
    }
    // More than nine tenths must really differ from their originals, so that skipped strings and
    // those too short for the fallback cannot make up the bulk.
    EXPECT_GT(translated, exported.size() * 9 / 10);
    const Valued<std::string> text =
        FormatScript(exported, c.format, PoHeader{"image.smc", "", ""});
    ASSERT_TRUE(text.ok) << text.message;
    const std::string file = dir.File(c.format == ScriptFormat::Po ? "script.po" : "script.csv");
    const Result saved = SaveScriptFile(file, text.value);
    ASSERT_TRUE(saved.ok) << saved.message;

    const ScriptRead fromFile = ReadScriptFile(file, c.format);
    ASSERT_TRUE(fromFile.ok) << fromFile.message;
    const Script& read = fromFile.value;
    // The file says by its identifiers which listing it came from. It has to be the one exported,
    // or the plan below would look for its entries in the wrong listing.
    const ListingModeResult listing = ListingModeOfScript(read);
    ASSERT_TRUE(listing.ok) << listing.message;
    ASSERT_EQ(listing.mode, c.mode);
    FillListing(session, c.mode, labels);
    // The plan is made against a fresh listing of the image, as for an import that starts from the
    // file alone, and not against the exported script.
    const Script now = BuildScript(session, c.mode, session.EntryTable.entries);
    ImportPlan plan = PlanImport(read, now, image->Size(), ImportOptions{});
    RefuseOversized(plan);
    const ImportTotals totals = CountImport(plan);
    // Each entry that got a new text must be imported and none refused, which also shows that the
    // originals came through the file format unchanged: one that differed would be refused as
    // changed since export.
    EXPECT_EQ(totals.imported, static_cast<int64_t>(translated));
    EXPECT_EQ(totals.refused, 0) << FormatImportReport(read, plan);
    const ImportApplyResult applied = ApplyImport(*image, read, plan);
    ASSERT_TRUE(applied.ok) << applied.message;

    // Every byte is what the translations put there, or what it was.
    std::vector<uint8_t> expected = before;
    // Lays the planned bytes over the old image. Entries that share a write put down the same
    // bytes again, which changes nothing.
    for (const PlannedEntry& p : plan.entries)
        if (p.outcome == ImportOutcome::InPlace)
            std::copy(plan.Bytes(p), plan.Bytes(p) + p.bytesSize, expected.begin() + p.offset);
    EXPECT_TRUE(ReadBytes(path) == expected);
    // By address: a raw listing scanned again also finds the tails that
    // shorter strings left behind.
    size_t wrong = 0;
    for (const ScriptEntry& e : exported) {
        if (e.translation.empty()) continue;
        const std::string now =
            DecodeText(*image, session.TextDictionary, SnesToFileOffset(e.pointer), true);
        // The counter goes up for each wrong string, but the text of the first five is enough to
        // see what went wrong; the total is checked after the loop.
        if (now != e.translation && wrong++ < 5)
            ADD_FAILURE() << e.id << " reads " << now << "\nnot " << e.translation;
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImportRoundTrip,
    ::testing::Values(RoundTripCase{"PoPointerTable", ScriptFormat::Po, ListingMode::PointerTable},
                      RoundTripCase{"CsvPointerTable", ScriptFormat::Csv,
                                    ListingMode::PointerTable},
                      RoundTripCase{"PoRawText", ScriptFormat::Po, ListingMode::RawText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The bytes of an editor text, codes in brackets included, unlike Chars in Fixture.h, which adds
// 0x30 to each character and knows no codes.
std::vector<uint8_t> Encoded(const std::string& text) {
    std::vector<uint8_t> bytes;
    int32_t n = 0;
    EncodeText(text.c_str(), bytes, n);
    return bytes;
}

// An image whose listing is planned and written as the tool's import
// --relocate does.
struct Imported {
    // Declared before the session and so destroyed after it: the image is closed before its
    // directory goes.
    TempDir dir;
    std::unique_ptr<Session> session;
    Script now, file;
    ImportPlan plan;
    ImportWriteOutcome outcome;
    std::vector<uint8_t> before, after;

    // translations: by row of the listing, the file's entries being the
    // listing's own; a row of originals gives the file another original.
    void Run(const Fixture& f, ListingMode mode, const std::map<size_t, std::string>& translations,
             const std::map<size_t, std::string>& originals = {}) {
        // Call it once for each object: list the image, copy its script as the file, change the
        // chosen rows, plan and write. The bytes are read just before planning and again after the
        // write, so they differ by the import alone.
        session = std::make_unique<Session>(f.Open(dir));
        LabelList labels;
        FillListing(*session, mode, labels);
        now = BuildScript(*session, mode, session->EntryTable.entries);
        file = now;
        // at() throws when the listing has fewer rows than the test expects, where [] would write
        // past the end.
        for (const auto& [row, text] : translations) file.at(row).translation = text;
        for (const auto& [row, text] : originals) file.at(row).original = text;
        before = ReadBytes(session->image->Path());
        plan = PlanImport(file, now, session->image->Size(), ImportOptions{});
        outcome = WriteImportPlan(*session->image, file, now, plan, nullptr);
        after = ReadBytes(session->image->Path());
    }
    // Taken after the write, when the plan also holds the addresses strings were moved to. A
    // rolled back import is reported as importing nothing.
    std::string Report() const { return FormatImportReport(file, plan, outcome.rolledBack); }
};

// Two records on one string (the second on its start, or six bytes into
// it), a third on a string of its own that is always written in place.
struct SharedCase {
    // Relocated means one copy for both entries, with both records set to its address.
    enum class Shared { Refused, InPlace, Relocated };  // what became of the shared string
    const char* name;
    // 0 puts both records on the same start; 6 puts the second on the "t" of "there" in "Hello
    // there".
    int32_t secondAt;  // bytes into the first string
    std::string first, second;
    const char* firstOriginal;  // in the file; "" for the image's text
    Shared shared;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// 46 and 40 bytes encoded: too large for the strings they replace, yet each fits in one 256-byte
// block of the expanded area.
const std::string kMoved = "A text far longer than the string it replaces[02]";
const std::string kMovedToo = "Another text far longer than the string[02]";
const std::string kAlready = "Hello there[02]";  // the image's own text
using Shared = SharedCase::Shared;

// Sharing is judged on what the string would have to become, whether or not a translation needs a
// write. In "OneThereAlreadyTheOtherDifferent" the first text is in the image already, but the
// second would overwrite it, so both are refused. "IntoItsMiddleAlike" has equal texts and is
// still refused, because the records start at different bytes.
const SharedCase kSharedCases[] = {
    {"DifferentInPlace", 0, "Hi[02]", "Yo[02]", "", Shared::Refused},
    {"DifferentBothRelocated", 0, kMoved, kMovedToo, "", Shared::Refused},
    {"DifferentOneInPlaceOneRelocated", 0, "Hi[02]", kMoved, "", Shared::Refused},
    {"OneThereAlreadyTheOtherDifferent", 0, kAlready, "Yo[02]", "Older[02]", Shared::Refused},
    {"IntoItsMiddle", 6, "Hi[02]", "Yo[02]", "", Shared::Refused},
    {"IntoItsMiddleAlike", 6, "Hi[02]", "Hi[02]", "", Shared::Refused},
    {"AlikeInPlace", 0, "Hi[02]", "Hi[02]", "", Shared::InPlace},
    {"AlikeRelocated", 0, kMoved, kMoved, "", Shared::Relocated},
};

class SharedString : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedString, IsWrittenOnceOrRefusedWhole) {
    const SharedCase& c = GetParam();
    Fixture f;
    Expand(f);
    // "Hello there[02]" is 12 bytes, so the third record's string starts right after the shared
    // one, and a write too long for the shared string would run into it.
    const int32_t shared = kFirstString, own = kFirstString + 12;
    f.Put(shared, Encoded(kAlready));
    f.Put(own, Encoded("Other one[02]"));
    f.Record(0, FileOffsetToSnes(shared), 1, 1);
    f.Record(1, FileOffsetToSnes(shared + c.secondAt), 1, 1);
    f.Record(2, FileOffsetToSnes(own), 1, 1);
    Imported r;
    std::map<size_t, std::string> originals;
    if (*c.firstOriginal) originals[0] = c.firstOriginal;
    // The third entry has nothing to do with the other two and must be imported in each case,
    // which shows that a refused pair does not stop the rest of the file.
    r.Run(f, ListingMode::PointerTable, {{0, c.first}, {1, c.second}, {2, "Third[02]"}}, originals);
    ASSERT_EQ(r.now.size(), 3u);
    ASSERT_FALSE(r.outcome.rolledBack) << r.outcome.failure;

    std::string report;
    const std::string together =
        "\trefused: tpt 0F8B92 and tpt 0F8BA3 share one string and have different "
        "translations\n";
    switch (c.shared) {
        case Shared::Refused:
            report = "tpt 0F8B92" + together + "tpt 0F8BA3" + together +
                     "imported 1, relocated 0, warned 0, refused 2, unchanged 0\n";
            break;
        case Shared::InPlace:
            report = "imported 3, relocated 0, warned 0, refused 0, unchanged 0\n";
            break;
        case Shared::Relocated:
            // Both entries count as relocated, though there is one copy in block 0 and both lines
            // name its address.
            report =
                "tpt 0F8B92\trelocated to $F00000\ntpt 0F8BA3\trelocated to $F00000\n"
                "imported 3, relocated 2, warned 0, refused 0, unchanged 0\n";
    }
    EXPECT_EQ(r.Report(), report);

    std::vector<uint8_t> expected = r.before;
    const auto put = [&](int32_t at, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    };
    put(own, Encoded("Third[02]"));
    if (c.shared == Shared::InPlace) put(shared, Encoded(c.first));
    // After a move the old string keeps its bytes. What changes is the start of block 0, where the
    // text goes, and the four pointer bytes of records 0 and 1, which become the SNES address
    // $F00000.
    if (c.shared == Shared::Relocated) {
        put(kArea, Encoded(c.first));
        for (int record : {0, 1})
            put(TptRecord::kFirst + record * TptRecord::kSize + TptRecord::kPointerOffset,
                Le32(kAreaSnes));
    }
    // The sizes come first, since the loop indexes both vectors by one of them. Going byte by byte
    // makes a failure name the file offset instead of printing two whole images.
    ASSERT_EQ(r.after.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(r.after[i], expected[i]) << "file offset 0x" << std::hex << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedString, ::testing::ValuesIn(kSharedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A translation of a megabyte is refused, not moved into the free area.
TEST(Import, ATextTheEditBoxCannotHoldTakesNoFreeSpace) {
    Fixture f;
    Expand(f);
    f.Strings({Encoded("Hello[02]")});
    Imported r;
    // Over a million letters, far past the 4000-character limit. The image is expanded and its
    // area empty, so the refusal must come from the length of the text, and the unchanged bytes
    // show that no block was used.
    r.Run(f, ListingMode::PointerTable, {{0, std::string(1 << 20, 'a') + "[02]"}});
    EXPECT_EQ(r.Report(),
              "tpt 0F8B92\trefused: longer than 4000 characters\n"
              "imported 0, relocated 0, warned 0, refused 1, unchanged 0\n");
    EXPECT_TRUE(r.after == r.before);
}

// A raw string that no record or code reaches keeps its place: a copy
// elsewhere would never be read. The one a record reaches moves.
TEST(Import, RelocatesOnlyStringsSomethingPointsTo) {
    Fixture f;
    Expand(f);
    // "Hello[02]" takes 6 bytes, so the second string follows it directly. Only the first gets a
    // record.
    const int32_t reached = kFirstString, lonely = kFirstString + 6;
    f.Put(reached, Encoded("Hello[02]"));
    f.Put(lonely, Encoded("Lonely[02]"));
    f.Record(0, FileOffsetToSnes(reached), 1, 1);
    Imported r;
    r.Run(f, ListingMode::RawText, {{0, kMoved}, {1, kMovedToo}});
    // At least two rows, because the raw scan may list others besides these. They have no
    // translation, so the report counts them as unchanged, hence the size less 2 at its end. The
    // 40 bytes of the second text against 7 give the 33 in the message.
    ASSERT_GE(r.now.size(), 2u);
    ASSERT_EQ(SnesToFileOffset(r.now[1].pointer), lonely);
    EXPECT_EQ(r.Report(),
              "raw $C51B12\trelocated to $F00000\n"
              "raw $C51B18\trefused: too large by 33 bytes; Nothing points to the start of this "
              "string, so a moved copy would never be shown\n"
              "imported 1, relocated 1, warned 0, refused 1, unchanged " +
                  std::to_string(r.now.size() - 2) + "\n");
    std::vector<uint8_t> expected = r.before;
    const std::vector<uint8_t> text = Encoded(kMoved);
    std::copy(text.begin(), text.end(), expected.begin() + kArea);
    // The entry is named by a raw address, but what has to change is the record that points to it.
    // Record 0 gets the new address, and the old string stays as it was.
    const std::vector<uint8_t> address = Le32(kAreaSnes);
    std::copy(address.begin(), address.end(),
              expected.begin() + TptRecord::kFirst + TptRecord::kPointerOffset);
    EXPECT_TRUE(r.after == expected);
}

// The window's import writes what its preview found on a copy: the same
// bytes as planning and writing at once, and when the image no longer
// allows a previewed relocation, nothing at all rather than a new plan.
TEST(Import, WritesWhatItsPreviewFoundWithoutPlanningAgain) {
    Fixture f;
    Expand(f);
    f.Strings({Encoded("Hello[02]"), Encoded("Yo there[02]"), Encoded("Bye[02]")});
    const std::map<size_t, std::string> translations = {{0, kMoved}, {1, "Hi[02]"}, {2, kMovedToo}};
    Imported once;
    // The yardstick for the loop: the same image and translations, planned and written in one go.
    // Rows 0 and 2 have to move and row 1 fits in place, so both kinds of write are covered.
    once.Run(f, ListingMode::PointerTable, translations);
    ASSERT_FALSE(once.outcome.rolledBack) << once.outcome.failure;
    ASSERT_EQ(once.outcome.relocations.size(), 2u);

    for (const bool blockTaken : {false, true}) {
        SCOPED_TRACE(blockTaken ? "the first destination taken since" : "as previewed");
        TempDir dir;
        Session session(f.Open(dir));
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        const Script now =
            BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
        Script file = now;
        for (const auto& [row, text] : translations) file.at(row).translation = text;
        ImportPlan preview = PlanImport(file, now, session.image->Size(), ImportOptions{});
        // Works out the relocations and fills in the plan. Both are handed to WritePreviewedImport
        // below, which has to follow them instead of searching for free space again.
        const ImportPreviewResult tried =
            PreviewImportPlan(*session.image, file, now, preview, nullptr);
        ASSERT_TRUE(tried.ok) << tried.message;
        ASSERT_EQ(tried.outcome.relocations.size(), 2u);
        if (blockTaken) {
            // One byte in block 0, the first destination of the preview, is enough to make the
            // block no longer free. A new search would simply start at block 1, and that is just
            // what must not happen.
            const uint8_t taken = 0x41;
            std::string error;
            ASSERT_TRUE(test::Wrote(session.image->Write(Block(0), &taken, 1), &error)) << error;
        }
        // Read after the byte above was written, so the comparison at the end concerns the import
        // alone.
        const std::vector<uint8_t> before = ReadBytes(session.image->Path());
        const ImportWriteOutcome written =
            WritePreviewedImport(*session.image, file, preview, tried.outcome.relocations);
        if (!blockTaken) {
            EXPECT_FALSE(written.rolledBack) << written.failure;
            EXPECT_EQ(ReadBytes(session.image->Path()), once.after);
            EXPECT_EQ(FormatImportReport(file, preview), once.Report());
            continue;
        }
        EXPECT_TRUE(written.rolledBack);
        EXPECT_NE(written.failure.find("The image changed since the relocation was worked out"),
                  std::string::npos)
            << written.failure;
        // Row 1 would have fitted in place whatever became of block 0, but it must not be left
        // behind either: the import goes in whole or not at all.
        EXPECT_EQ(ReadBytes(session.image->Path()), before);
    }
}

// A stop asked for while planning leaves the rest unplanned; one asked for
// before a relocation puts back the in-place writes made already.
TEST(Import, StopsWhenToldAndLeavesTheImageAsItWas) {
    TempDir dir;
    const std::string path = dir.File("expanded.smc");
    build::ImageOptions options;
    options.expanded = true;
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, options, &error)) << error;
    OpenRomResult open = OpenRom(path, RomImage::Access::ReadWrite);
    ASSERT_TRUE(open.ok) << open.message;
    Session session(std::move(open.image));
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    const Script now = BuildScript(session, ListingMode::PointerTable, session.EntryTable.entries);
    Script file = now;
    std::vector<size_t> rows;  // two strings of their own with room, inside the image
    // Takes the first two rows that are not cut, have at least 8 bytes and end inside the image.
    // The second must have another pointer than the first, or the two different translations would
    // be refused as sharing a string.
    for (size_t i = 0; i < file.size() && rows.size() < 2; ++i)
        if (!file[i].cut && file[i].size >= 8 &&
            SnesToFileOffset(file[i].pointer) + file[i].size <= session.image->Size() &&
            (rows.empty() || file[rows[0]].pointer != file[i].pointer))
            rows.push_back(i);
    ASSERT_EQ(rows.size(), 2u);
    const size_t fits = rows[0], large = rows[1];
    file[fits].translation = "Fine[02]";
    // size + 4 letters and the end code make size + 5 bytes, five too many, so this entry needs
    // relocation; "Fine[02]" has 5 bytes and fits the 8 or more of the other row.
    file[large].translation = std::string(static_cast<size_t>(file[large].size + 4), 'a') + "[02]";

    ImportOptions stopAtLarge;
    // The callback gets the number of entries done so far. It says no when that reaches the large
    // row, so the rows before it are planned, among them the one that fits, and the large one
    // keeps Unchanged.
    stopAtLarge.keepGoing = [&](size_t done) { return done < large; };
    const ImportPlan cut = PlanImport(file, now, session.image->Size(), stopAtLarge);
    EXPECT_TRUE(cut.stopped);
    EXPECT_EQ(cut.entries[fits].outcome, ImportOutcome::InPlace);
    EXPECT_EQ(cut.entries[large].outcome, ImportOutcome::Unchanged);

    ImportPlan plan = PlanImport(file, now, session.image->Size(), ImportOptions{});
    ASSERT_FALSE(plan.stopped);
    ASSERT_EQ(plan.entries[large].outcome, ImportOutcome::NeedsRelocation);
    const std::vector<uint8_t> before = ReadBytes(path);
    const ImportWriteOutcome stopped =
        WriteImportPlan(*session.image, file, now, plan, nullptr, [](size_t) { return false; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.rolledBack);
    EXPECT_FALSE(stopped.wrote);
    EXPECT_NE(stopped.failure.find("Nothing was imported."), std::string::npos) << stopped.failure;
    EXPECT_EQ(ReadBytes(path), before);
}

// Watches an image's writes: each one's offset and size, and refuses any
// write that covers refuseAt.
struct WriteLog : WriteObserver {
    std::vector<ByteRange> writes;
    int64_t refuseAt = -1;
    Result BeforeWrite(RomImage&, int64_t offset, size_t count) override {
        // True when refuseAt lies in the half-open range of the write: one of 4 bytes at offset
        // 100 covers 100 to 103 and not 104. The default of -1 lies below any offset in a file, so
        // nothing is refused.
        if (refuseAt >= offset && refuseAt < offset + static_cast<int64_t>(count))
            return Result::Failed("refused here");
        return Result::Done();
    }
    void AfterWrite(RomImage&, int64_t offset, const uint8_t*, size_t count) override {
        writes.push_back({offset, count});
    }
};

struct NeighbourCase {
    const char* name;
    std::vector<size_t> rows;  // translated, each with a text of its string's size
    // The refusal is aimed at the first byte of this row's string, so any write that takes the
    // string in meets it, however many neighbours it covers.
    int refusedRow;            // a write over this row's string is refused; -1 none
    std::vector<std::pair<size_t, size_t>> writes;  // rows first..last, as one write each
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class NeighbourWrites : public ::testing::TestWithParam<NeighbourCase> {};

// Strings side by side go as one write for each run of them, the same bytes
// as one write each; a refused one names its own entry and leaves nothing.
TEST_P(NeighbourWrites, AreOneWritePerRun) {
    const NeighbourCase& c = GetParam();
    TempDir dir;
    Fixture f;
    std::vector<std::vector<uint8_t>> strings;
    // Six strings of 4 bytes, "aaa" to "fff" with their end codes, laid back to back by Strings.
    // Row k is therefore 4 * k bytes after row 0.
    for (int i = 0; i < 6; ++i) strings.push_back(Cat(Chars(std::string(3, 'a' + i)), {0x02}));
    const std::vector<int32_t> offsets = f.Strings(strings);
    std::unique_ptr<Session> session = f.OpenListed(dir);
    RomImage& image = *session->image;
    const Script now =
        BuildScript(*session, ListingMode::PointerTable, session->EntryTable.entries);
    ASSERT_EQ(now.size(), strings.size());
    Script file = now;
    std::vector<uint8_t> expected = ReadBytes(image.Path());
    for (size_t row : c.rows) {
        // "PPP" for row 0, "QQQ" for row 1 and so on: each 4 bytes with its end code, so a
        // translation fills its string exactly and leaves no gap between two translated
        // neighbours.
        const std::string text(3, static_cast<char>('P' + row));
        file[row].translation = text + "[02]";
        const std::vector<uint8_t> bytes = Cat(Chars(text), {0x02});
        std::copy(bytes.begin(), bytes.end(), expected.begin() + offsets[row]);
    }
    const std::vector<uint8_t> before = ReadBytes(image.Path());
    ImportPlan plan = PlanImport(file, now, image.Size(), ImportOptions{});
    WriteLog log;
    if (c.refusedRow >= 0) log.refuseAt = offsets[static_cast<size_t>(c.refusedRow)];
    ImportWriteOutcome outcome;
    {
        // The observer watches just this call. It is gone again at the closing brace, so the log
        // holds the writes of the import and nothing else.
        ScopedWriteObserver watch(image, &log);
        outcome = WriteImportPlan(image, file, now, plan, nullptr);
    }
    if (c.refusedRow >= 0) {
        EXPECT_TRUE(outcome.rolledBack);
        // rfind from position 0 tests that the message begins with these words. The id must be
        // that of the refused row 3, not of row 0, where the joined write starts.
        EXPECT_EQ(outcome.failure.rfind(
                      "The write of " + TptId(c.refusedRow) + " failed: refused here", 0),
                  0u)
            << outcome.failure;
        EXPECT_EQ(ReadBytes(image.Path()), before);
        return;
    }
    ASSERT_FALSE(outcome.rolledBack) << outcome.failure;
    EXPECT_EQ(ReadBytes(image.Path()), expected);
    ASSERT_EQ(log.writes.size(), c.writes.size());
    for (size_t k = 0; k < c.writes.size(); ++k) {
        const auto [first, last] = c.writes[k];
        EXPECT_EQ(log.writes[k].offset, offsets[first]) << k;
        // From the start of the first string to the end of the last, whose 4 bytes the offsets
        // leave out. Rows 0 to 5 give 20 + 4 = 24 bytes, rows 4 and 5 give 8.
        EXPECT_EQ(log.writes[k].count, static_cast<size_t>(offsets[last] - offsets[first] + 4))
            << k;
    }
}

// In the second case row 3 has no translation, so its bytes must not be written and the run breaks
// into rows 0 to 2 and rows 4 to 5.
const NeighbourCase kNeighbourCases[] = {
    {"EveryStringOneRun", {0, 1, 2, 3, 4, 5}, -1, {{0, 5}}},
    {"AGapSplitsTheRun", {0, 1, 2, 4, 5}, -1, {{0, 2}, {4, 5}}},
    {"OneAlone", {3}, -1, {{3, 3}}},
    {"ARefusedStringInARun", {0, 1, 2, 3, 4, 5}, 3, {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, NeighbourWrites, ::testing::ValuesIn(kNeighbourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The image's entries are found by their ids whatever the order of the
// file or the image's script, the first of a repeated id winning.
TEST(Import, FindsEachEntryByItsIdInAnyOrder) {
    TempDir dir;
    Fixture f;
    std::vector<std::vector<uint8_t>> strings;
    for (int i = 0; i < 5; ++i) strings.push_back(Cat(Chars(std::string(3, 'a' + i)), {0x02}));
    f.Strings(strings);
    std::unique_ptr<Session> session = f.OpenListed(dir);
    const Script listed =
        BuildScript(*session, ListingMode::PointerTable, session->EntryTable.entries);
    ASSERT_EQ(listed.size(), strings.size());
    struct Order {
        const char* name;
        // file is what gets translated and image is the script it is planned against. Either may
        // leave rows out, and image may hold one twice.
        std::vector<size_t> file, image;  // rows of the listing, in the order each holds them
    };
    const Order orders[] = {
        {"both in order", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"file backwards", {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}},
        {"file in part", {3, 1}, {0, 1, 2, 3, 4}},
        {"image backwards", {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}},
        {"image repeats an id", {0, 2, 4}, {0, 2, 1, 2, 4}},
    };
    for (const Order& o : orders) {
        Script image, file;
        for (size_t row : o.image) image.push_back(listed[row]);
        // The repeated id's second entry lies elsewhere: never the one found.
        for (size_t k = 0; k < image.size(); ++k)
            for (size_t j = 0; j < k; ++j)
                if (image[j].id == image[k].id) image[k].pointer += 0x100;
        for (size_t row : o.file) {
            file.push_back(listed[row]);
            // 3 bytes for a string of 4, so each entry can go in place and any other outcome means
            // that its id was not matched properly.
            file.back().translation = "Zz[02]";
        }
        const ImportPlan plan = PlanImport(file, image, session->image->Size(), ImportOptions{});
        for (size_t k = 0; k < file.size(); ++k) {
            EXPECT_EQ(plan.entries[k].outcome, ImportOutcome::InPlace) << o.name << " " << k;
            EXPECT_EQ(plan.entries[k].offset, SnesToFileOffset(listed[o.file[k]].pointer))
                << o.name << " " << k;
        }
    }
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A host that fills the listing as the tool does and answers as told.
struct AnsweringHost : ImportHost {
    Session* session = nullptr;
    // True lets the import go on to the file's listing; false keeps the user's listing and ends
    // the run before Choose is asked.
    bool leaveListing = true;  // ShowListing's answer
    ImportChoice choice = ImportChoice::AsPlanned;
    int asked = 0;
    bool ShowListing(ListingMode mode) override {
        LabelList labels;
        // Really fills the session, because the import plans against the rows it finds there. It
        // does so even when the answer will be false.
        FillListing(*session, mode, labels);
        return leaveListing;
    }
    ImportChoice Choose(const ImportChoiceInput&) override {
        // The count shows whether the import asked at all, which the image's bytes alone would not
        // tell.
        ++asked;
        return choice;
    }
};

// The one sequence the window and the tool run: what ends it, and the
// image's bytes after each end. A repeated identifier is refused by both.
TEST(RunImport, EndsAsTheFileAndTheHostSay) {
    // end and written are separate because a run can finish properly without touching the image,
    // as the dry run does. asked is 1 just for the runs that ask first and get as far as a plan.
    struct Case {
        const char* name;
        ScriptFormat format;
        ImportRun run;
        bool repeatId;
        bool leaveListing;
        ImportChoice choice;
        ImportEnd end;
        bool written;
        int asked;
    };
    const Case cases[] = {
        {"written", ScriptFormat::Po, ImportRun::Write, false, true, ImportChoice::AsPlanned,
         ImportEnd::Done, true, 0},
        {"dry run", ScriptFormat::Csv, ImportRun::DryRun, false, true, ImportChoice::AsPlanned,
         ImportEnd::Done, false, 0},
        {"asked, then written", ScriptFormat::Csv, ImportRun::AskFirst, false, true,
         ImportChoice::AsPlanned, ImportEnd::Done, true, 1},
        {"asked, then cancelled", ScriptFormat::Po, ImportRun::AskFirst, false, true,
         ImportChoice::Cancel, ImportEnd::Stopped, false, 1},
        {"the listing kept", ScriptFormat::Po, ImportRun::AskFirst, false, false,
         ImportChoice::AsPlanned, ImportEnd::Stopped, false, 0},
        {"PO id repeated", ScriptFormat::Po, ImportRun::Write, true, true, ImportChoice::AsPlanned,
         ImportEnd::Unreadable, false, 0},
        {"CSV id repeated", ScriptFormat::Csv, ImportRun::AskFirst, true, true,
         ImportChoice::AsPlanned, ImportEnd::Unreadable, false, 0},
    };
    Fixture f;
    f.Strings({Cat(Chars("Abc"), {0x02}), Cat(Chars("Def"), {0x02})});
    for (const Case& c : cases) {
        TempDir dir;
        std::unique_ptr<Session> session = f.OpenListed(dir);
        Script script =
            BuildScript(*session, ListingMode::PointerTable, session->EntryTable.entries);
        ASSERT_EQ(script.size(), 2u);
        const int32_t offset = SnesToFileOffset(script[0].pointer);
        script[0].translation = "Zzz[02]";
        // The second entry takes the first one's id. Formatting and saving still succeed, so it is
        // the reading of the file that has to refuse it, and that happens before the host is asked
        // anything.
        if (c.repeatId) script[1].id = script[0].id;
        const Valued<std::string> text = FormatScript(script, c.format, PoHeader{});
        ASSERT_TRUE(text.ok) << text.message;
        ScriptImportRequest request;
        request.path = dir.File(c.format == ScriptFormat::Po ? "script.po" : "script.csv");
        const Result saved = SaveScriptFile(request.path, text.value);
        ASSERT_TRUE(saved.ok) << saved.message;
        request.format = c.format;
        request.run = c.run;
        AnsweringHost host;
        host.session = session.get();
        host.leaveListing = c.leaveListing;
        host.choice = c.choice;
        const std::vector<uint8_t> before = ReadBytes(session->image->Path());

        const ScriptImportResult imported = RunImport(*session, request, host);
        EXPECT_EQ(imported.end, c.end) << c.name << ": " << imported.message;
        EXPECT_EQ(imported.ok, c.end == ImportEnd::Done) << c.name;
        EXPECT_EQ(host.asked, c.asked) << c.name;
        if (c.repeatId) {
            EXPECT_NE(imported.message.find("\"" + script[0].id + "\" appears more than once"),
                      std::string::npos)
                << c.name << ": " << imported.message;
        }
        // Starts from the old bytes and changes them only where the case expects a write.
        // "Zzz[02]" is as long as "Abc[02]", 4 bytes, so it goes in place and the second string
        // must stay as it is.
        std::vector<uint8_t> expected = before;
        if (c.written) {
            const std::vector<uint8_t> bytes = Encoded("Zzz[02]");
            std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
            EXPECT_EQ(CountImport(imported.plan).imported, 1) << c.name;
        }
        EXPECT_TRUE(ReadBytes(session->image->Path()) == expected) << c.name;
    }
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// A write or a dry run plans each entry as the file is read; the file's
// checks still end it as they end an import that asks first, the same
// check winning when a file fails more than one.
TEST(RunImport, FileChecksEndEveryRunAlike) {
    struct Case {
        const char* name;
        // Five cells to a row: id, row, size, original, translation. The row and size cells are
        // left empty and the texts are mere filler, as none of these files gets as far as a write.
        const char* rows;  // after the header row
        ImportEnd end;
        const char* says;
    };
    // Which check wins: a fault in the file itself, such as a repeated id or a row cut short,
    // beats mixed listings even when it comes later in the file. Mixed listings in turn beat an
    // image that is not expanded, as the last case shows. So a run that plans while reading must
    // read to the end before it settles on its message.
    const Case cases[] = {
        {"an id repeated after a listing mixed in",
         "tpt 000010,,,a,b\nraw $C00000,,,a,b\ntpt 000010,,,a,b\n", ImportEnd::Unreadable,
         "\"tpt 000010\" appears more than once"},
        {"a row cut after a listing mixed in", "tpt 000010,,,a,b\nraw $C00000,,,a,b\nx,y\n",
         ImportEnd::Unreadable, "2 cells, but the header row has 5"},
        {"listings mixed", "tpt 000010,,,a,b\ntpt 000020,,,a,b\nraw $C00000,,,a,b\n",
         ImportEnd::NoListing,
         "The file mixes listings: \"tpt 000010\" and \"raw $C00000\" come from different ones."},
        {"an id of no listing", "tpt 000010,,,a,b\nnothing,,,a,b\n", ImportEnd::NoListing,
         "\"nothing\" names no string of any listing."},
        {"no entries", "", ImportEnd::NoListing, "The file holds no entries."},
        {"expanded ids, the image not", "exp $F00000,,,a,b\n", ImportEnd::NotExpanded,
         "this image is not expanded"},
        {"expanded ids, then another listing", "exp $F00000,,,a,b\nraw $C00000,,,a,b\n",
         ImportEnd::NoListing, "The file mixes listings"},
    };
    // The plain fixture stops at 0x100000 and is not expanded, which is what the cases with "exp"
    // ids need.
    Fixture f;
    f.Strings({Cat(Chars("Abc"), {0x02})});
    for (const Case& c : cases) {
        // Each file goes through all three kinds of run, on a new directory and session each time,
        // so that no run sees what an earlier one left.
        for (const ImportRun run : {ImportRun::AskFirst, ImportRun::Write, ImportRun::DryRun}) {
            TempDir dir;
            std::unique_ptr<Session> session = f.OpenListed(dir);
            ScriptImportRequest request;
            request.path = dir.File("script.csv");
            request.format = ScriptFormat::Csv;
            request.run = run;
            const std::string text = std::string("id,row,size,original,translation\n") + c.rows;
            ASSERT_TRUE(SaveScriptFile(request.path, text).ok);
            AnsweringHost host;
            host.session = session.get();
            const std::vector<uint8_t> before = ReadBytes(session->image->Path());
            const ScriptImportResult imported = RunImport(*session, request, host);
            // Names the case, the number of the run and the message received, since the same
            // expectations are checked 21 times.
            const std::string name = std::string(c.name) + ", run " +
                                     std::to_string(static_cast<int>(run)) + ": " +
                                     imported.message;
            EXPECT_EQ(imported.end, c.end) << name;
            EXPECT_FALSE(imported.ok) << name;
            EXPECT_NE(imported.message.find(c.says), std::string::npos) << name;
            // A write run may have planned entries before the file turned out bad, so the bytes
            // are compared to show that nothing was written along the way.
            EXPECT_TRUE(ReadBytes(session->image->Path()) == before) << name;
        }
    }
}

}  // namespace
}  // namespace qm::test
