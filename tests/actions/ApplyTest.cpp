// Apply Changes on every path, checked against the image bytes afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Fixture.h"
#include "actions/edit/Apply.h"
#include "actions/listing/Listing.h"

namespace qm::test {
namespace {

using Outcome = ApplyResult::Outcome;

// Bytes are given in hex, text as the user types it. A letter is stored as its ASCII code plus
// 0x30: "H" is 0x48 and becomes 78, "i" is 0x69 and becomes 99, so "Hi[02]" is 78 99 02. A
// bracketed group stands for its bytes as they are.
struct ApplyCase {
    const char* name;
    const char* oldBytes;  // string 0; string 1 "Yo[02]" follows it
    const char* text;
    bool guard;
    Outcome outcome;
    const char* bytesAfter;  // from string 0's offset; null: unchanged
    const char* shownAfter;  // the edit box afterwards (text and codes)
    const char* message;
};
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

// GuardOffWritesLarger puts four bytes over three, so the 02 of "Hey[02]" lands on the first byte
// of "Yo[02]" and turns 89 9F 02 into 02 9F 02. ShorterLeavesOldTail writes three bytes over six
// and leaves 9C 9F 02 standing behind the new end. In AccentedLetterRefused the text comes in as
// the single byte E9, while the message names the letter in UTF-8.
const ApplyCase kApplyCases[] = {
    {"BracketError", "78 99 02", "Hi[02", false, Outcome::BracketError, nullptr, nullptr,
     "A bracket error was detected.  Make sure all brackets are correct and try again."},
    {"LoneClosingBracket", "78 99 02", "Hi]", false, Outcome::BracketError, nullptr, nullptr,
     "A bracket error was detected.  Make sure all brackets are correct and try again."},
    {"GuardRefusesLarger", "78 99 02", "Hey[02]", true, Outcome::TooLarge, nullptr, nullptr,
     "The new text is larger than the old text.\n"
     "Shorten the text, or uncheck the Prevent Overwrite box."},
    {"GuardPassesEqualSize", "78 99 02", "Yo[02]", true, Outcome::Written, "89 9F 02 89 9F 02",
     "Yo[02]", ""},
    {"GuardOffWritesLarger", "78 99 02", "Hey[02]", false, Outcome::Written, "78 95 A9 02 9F 02",
     "Hey[02]", ""},
    {"ShorterLeavesOldTail", "78 95 9C 9C 9F 02", "Hi[02]", true, Outcome::Written,
     "78 99 02 9C 9F 02 89 9F 02", "Hi[02]", ""},
    // Written without its END OF STRING only once the user says so (PreWriteCheckTest).
    {"WithoutFinalEndIsAsked", "78 99 02", "Abc", true, Outcome::PreWriteCheck, nullptr, nullptr,
     "Line 1 does not end with [02] as the string did: the game would read on into the bytes "
     "after it."},
    {"UnchangedRoundTrip", "1C 02 05 78 02", "[1C 02 05]H[02]", true, Outcome::Written,
     "1C 02 05 78 02 89 9F 02", "[1C 02 05]H[02]", ""},
    {"CodesOnlyRoundTrip", "78 99 02", "[78 99 02]", true, Outcome::Written, "78 99 02 89 9F 02",
     "Hi[02]", ""},
    {"LineBreakRefused", "78 99 02", "Yo\r\n[02]", false, Outcome::Unshowable, nullptr, nullptr,
     "The game cannot show a line break at line 1, column 3.\n"
     "Raw bytes are written as a bracketed group such as [19]."},
    {"AccentedLetterRefused", "78 99 02", "\xE9[02]", false, Outcome::Unshowable, nullptr, nullptr,
     "The game cannot show '\xC3\xA9' (U+00E9) at line 1, column 1.\n"
     "Raw bytes are written as a bracketed group such as [19]."},
    {"DictionaryWordsMakeItLarger", "15 01 02", "the[02]", true, Outcome::TooLarge, nullptr,
     nullptr,
     "The new text is larger than the old text.\n"
     "Shorten the text, or uncheck the Prevent Overwrite box."},
};

class ApplyPaths : public ::testing::TestWithParam<ApplyCase> {};

// The outcome, message and caption are compared first, then the whole file on disk, then the text
// as it would be shown again. A refusal must leave the file byte for byte as it was.
TEST_P(ApplyPaths, WritesOnlyWhatItReports) {
    const ApplyCase& c = GetParam();
    TempDir dir;
    Fixture f;
    // For the dictionary case: its old string 15 01 02 takes three bytes, but "the[02]" is written
    // out letter by letter as 3 + 1 = 4 bytes, one more than the guard allows.
    f.SetWords({"the"});
    const auto offsets = f.Strings({Hex(c.oldBytes), Hex("89 9F 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    ASSERT_EQ(session.EntryTable.count(), 2);

    const ApplyResult result = ApplyChanges(session, 0, c.text, c.guard);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    if (c.outcome == Outcome::Written) {
        EXPECT_EQ(result.caption, "");
    } else {
        // A missing end code is a question the user can answer, so it carries another caption than
        // the outright refusals.
        EXPECT_EQ(result.caption,
                  c.outcome == Outcome::PreWriteCheck ? "Pre-Write Check" : "Pre-Write Error");
    }

    const std::vector<uint8_t> file = ReadBytes(dir.File("image.smc"));
    std::vector<uint8_t> expected = f.bytes;
    if (c.bytesAfter) {
        const std::vector<uint8_t> after = Hex(c.bytesAfter);
        std::copy(after.begin(), after.end(), expected.begin() + offsets[0]);
    }
    ASSERT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected) << "the image holds other bytes than expected";
    if (c.shownAfter) {
        // Shows the entry anew after the write, so a session that went on showing the old text
        // would fail. CodesOnlyRoundTrip, typed as [78 99 02], comes back as "Hi[02]".
        EXPECT_EQ(ShowEntryText(session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable)
                      .editText,
                  c.shownAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyPaths, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyChanges, ShorterTextCannotGrowBackWithTheGuardOn) {
    TempDir dir;
    Fixture f;
    f.Strings({Cat(Chars("Hello"), Hex("02"))});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    ASSERT_EQ(ApplyChanges(session, 0, "Hi[02]", true).outcome, Outcome::Written);
    const ApplyResult again = ApplyChanges(session, 0, "Hello[02]", true);
    EXPECT_EQ(again.outcome, Outcome::TooLarge);
    // "Hi[02]" ends the string at its third byte, so the old size is now 3 even though the tail of
    // "Hello[02]" still lies behind it. Growing back would need 5 + 1 = 6 bytes.
    EXPECT_EQ(again.oldSize, 3);
    EXPECT_EQ(again.newSize, 6);
}

// The window's edit box holds characters its 8-bit text has no form for;
// the check reads the text as the user sees it.
TEST(ApplyChanges, ShownTextIsTheOneChecked) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // The third argument is the 8-bit text, in which the euro sign has already become "?"; the
    // last is the shown text in UTF-8. Column 3 in the refusal counts characters, not bytes: "5",
    // a space, then the three-byte sign.
    const ApplyResult r = ApplyChanges(session, 0, "5 ?[02]", false, "5 \xE2\x82\xAC[02]");
    EXPECT_EQ(r.outcome, Outcome::Unshowable);
    EXPECT_EQ(r.message,
              "The game cannot show '\xE2\x82\xAC' (U+20AC) at line 1, column 3.\n"
              "Raw bytes are written as a bracketed group such as [19].");
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

TEST(ApplyChanges, NoImageOrNoEntryDoesNothing) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    Session none;
    EXPECT_EQ(ApplyChanges(none, 0, "Yo[02]", false).outcome, Outcome::NoImage);
    // One string is listed, so 0 is the valid index; -1 and 1 are the nearest on either side of
    // it.
    EXPECT_EQ(ApplyChanges(session, -1, "Yo[02]", false).outcome, Outcome::NoEntry);
    EXPECT_EQ(ApplyChanges(session, 1, "Yo[02]", false).outcome, Outcome::NoEntry);
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

TEST(ApplyChanges, FailedWriteIsReportedAndWritesNothing) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    // The text itself passes the checks, so the write to the read-only image is what fails; the
    // caption is therefore "Write Error" and not "Pre-Write Error".
    auto listed = f.OpenListed(dir, "image.smc", RomImage::Access::ReadOnly);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const ApplyResult result = ApplyChanges(session, 0, "Yo[02]", true);
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_NE(result.message.find("image.smc"), std::string::npos) << result.message;
    EXPECT_EQ(result.caption, "Write Error");
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

TEST(ApplyChanges, StringPastTheEndOfTheFileIsNotWritten) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    f.Record(0, 0xFFFFFF, 1, 1);  // listed, but a 1 MB file does not reach it
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const ApplyResult result = ApplyChanges(session, 0, "Yo[02]", false);
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_NE(result.message.find("past the end of the image"), std::string::npos)
        << result.message;
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

// A string that runs into the end of the file measures up to 4000 bytes
// from the 0xFF bytes read past it, so the guard passes texts the file
// cannot hold: those are refused with what the file lacks.
TEST(ApplyChanges, TextEndingPastTheEndOfTheFileIsNotWritten) {
    // Offset 0xFFFFE is 1048574 in a file of 1048576 bytes, so two bytes remain. "Hello[02]" needs
    // six and lacks four, "Hey" needs three and lacks one, and "Yo" just fits.
    constexpr int32_t kLast = 0xFFFFE;  // the fixture's last two bytes
    const struct {
        const char* text;
        Outcome outcome;
        const char* message;
    } kCases[] = {
        {"Hello[02]", Outcome::WriteFailed,
         "The new text needs 6 bytes from file offset 0xFFFFE, past the end of the image "
         "(1048576 bytes): the file lacks 4 bytes.\nNothing was written."},
        {"Hey", Outcome::WriteFailed,
         "The new text needs 3 bytes from file offset 0xFFFFE, past the end of the image "
         "(1048576 bytes): the file lacks 1 byte.\nNothing was written."},
        {"Yo", Outcome::Written, ""},
    };
    // The guard must make no difference here: the old string measures far longer than the texts,
    // so the end of the file decides in both runs.
    for (bool guard : {true, false}) {
        for (const auto& c : kCases) {
            TempDir dir;
            Fixture f;
            // No end code follows "Hi", so "Hey" and "Yo" may leave theirs out without the
            // pre-write question: the old string did not end with [02] either.
            f.Put(kLast, Chars("Hi"));
            f.Record(0, FileOffsetToSnes(kLast), 1, 1);
            auto listed = f.OpenListed(dir);
            Session& session = *listed;
            RomImage* image = session.image.get();
            ASSERT_TRUE(image);
            const ApplyResult r = ApplyChanges(session, 0, c.text, guard);
            EXPECT_EQ(r.outcome, c.outcome) << c.text;
            EXPECT_EQ(r.message, c.message);
            std::vector<uint8_t> expected = f.bytes;
            if (c.outcome == Outcome::Written)
                std::copy_n(Chars(c.text).begin(), 2, expected.begin() + kLast);
            EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == expected) << c.text;
        }
    }
}

// Another program changes the image after the list was filled: the guard and
// the end of the file are measured in the file as it is now.
TEST(ApplyChanges, ImageChangedSinceTheListWasFilled) {
    // kFirstString is 0x51D12, or 335122. Cutting there removes the whole string; cutting at + 4
    // leaves "Hell", so of the six bytes of "Howdy[02]" two are missing; cutting at + 6 keeps all
    // of "Hello[02]", and the four bytes of "Hey[02]" fit. In StringMadeShorter those four would
    // have fitted the six bytes first listed, but not the three now in the file.
    const struct {
        const char* name;
        int64_t cutTo;  // < 0: the string is rewritten as "Hi[02]" instead
        const char* text;
        Outcome outcome;
        const char* messagePart;
    } kCases[] = {
        {"CutBeforeTheString", kFirstString, "Yo[02]", Outcome::WriteFailed,
         "The string starts at file offset 0x51D12, past the end of the image (335122 bytes)"},
        {"CutInsideTheText", kFirstString + 4, "Howdy[02]", Outcome::WriteFailed,
         "the file lacks 2 bytes"},
        {"StringMadeShorter", -1, "Hey[02]", Outcome::TooLarge, "larger than the old text"},
        {"CutAfterTheText", kFirstString + 6, "Hey[02]", Outcome::Written, ""},
    };
    for (const auto& c : kCases) {
        TempDir dir;
        Fixture f;
        f.Strings({Cat(Chars("Hello"), Hex("02"))});
        auto listed = f.OpenListed(dir);
        Session& session = *listed;
        RomImage* image = session.image.get();
        ASSERT_TRUE(image);
        std::vector<uint8_t> expected = f.bytes;
        if (c.cutTo >= 0) {
            expected.resize(static_cast<size_t>(c.cutTo));
        } else {
            const std::vector<uint8_t> hi = Cat(Chars("Hi"), Hex("02"));
            std::copy(hi.begin(), hi.end(), expected.begin() + kFirstString);
        }
        ASSERT_TRUE(WriteBytes(dir.File("image.smc"), expected));
        // File times may be coarser than the test is quick: an old time
        // makes the rewrite show as one.
        const timespec old[2] = {{1, 0}, {1, 0}};
        // Has to follow WriteBytes, since writing the file sets its modification time to the
        // present.
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File("image.smc").c_str(), old, 0), 0);
        const ApplyResult r = ApplyChanges(session, 0, c.text, true);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << c.name << ": " << r.message;
        // expected already holds the outside change, and the new text is laid over that: a write
        // must not bring back bytes from the older image.
        if (c.outcome == Outcome::Written) {
            const std::vector<uint8_t> hey = Cat(Chars("Hey"), Hex("02"));
            std::copy(hey.begin(), hey.end(), expected.begin() + kFirstString);
        }
        EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == expected) << c.name;
    }
}

// Texts the edit box cannot hold whole are shown cut, say so in the size
// label, and are refused as cut when applied with the cut end still in them.
std::vector<uint8_t> Repeat(uint8_t byte, size_t n, const char* end = "") {
    // The cases use 0x91, the letter "a" (0x61 + 0x30). With end left out, the string has no end
    // code and runs on into what follows it.
    return Cat(std::vector<uint8_t>(n, byte), Hex(end));
}

struct CutCase {
    const char* name;
    std::vector<uint8_t> string;
    DisplayMode display;
    const char* sizeLabel;
    bool cut;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutText : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutText, IsLabelledAndNotWrittenBackCut) {
    const CutCase& c = GetParam();
    TempDir dir;
    Fixture f;
    f.Strings({c.string});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const ShownEntry shown = ShowEntryText(session, 0, c.display, ListingMode::PointerTable);
    EXPECT_EQ(shown.sizeLabel, c.sizeLabel);
    EXPECT_EQ(shown.textCut, c.cut);
    const std::string& text = shown.editText;
    // The edits below take the first 20 characters and the failure message the last 20; on a
    // shorter text the subtraction could wrap round.
    ASSERT_GT(text.size(), 20u);

    // The first three edits keep the end of the shown text and so the cut; the fourth keeps 20
    // characters and closes the string itself, which drops the cut. The unchanged text has to come
    // first: where nothing is cut, the others may be written and change the file.
    const std::string edits[] = {text, text + "x", "Z" + text.substr(1),
                                 text.substr(0, 20) + "[02]"};
    for (const std::string& edit : edits) {
        // Tells the fourth edit by its address, which works because the loop takes the edits by
        // reference; a copy would match none of them.
        const bool carriesCut = c.cut && &edit != &edits[3];
        const ApplyResult r = ApplyChanges(session, 0, edit.c_str(), false);
        if (carriesCut) {
            EXPECT_EQ(r.outcome, Outcome::TextCut) << edit.substr(edit.size() - 20);
            EXPECT_EQ(r.message, kTextCutMessage);
            EXPECT_EQ(r.caption, "Pre-Write Error");
            EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
        } else if (&edit == &edits[0]) {
            EXPECT_EQ(r.outcome, Outcome::Written) << r.message;  // the same bytes again
            EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
        }
    }
}

// The edit text has room for 3999 characters. ExactlyFull shows 3995 letters and the four
// characters of "[02]", 3999 in all, while CharactersRunningOn misses by one at 4000. A group of n
// bytes takes 3n + 1 characters, counting two digits a byte, the spaces between and two brackets:
// 1332 bytes make 3997 and fit, 1401 make 4204 and do not.
const CutCase kCutCases[] = {
    {"CharactersRunningOn", Repeat(0x91, 4000), DisplayMode::TextAndCodes, "Size: 4000 (text cut)",
     true},
    // Cut inside a group: unchanged it is also a bracket error.
    {"CodesRunningOn", Repeat(0xFF, 1400, "02"), DisplayMode::TextAndCodes, "Size: 1401 (text cut)",
     true},
    {"OneGroupTooLong", Repeat(0x91, 1400, "02"), DisplayMode::CodesOnly, "Size: 1401 (text cut)",
     true},
    {"SameAsTextFits", Repeat(0x91, 1400, "02"), DisplayMode::TextAndCodes, "Size: 1401", false},
    {"ExactlyFull", Repeat(0x91, 3995, "02"), DisplayMode::TextAndCodes, "Size: 3996", false},
    {"OneGroupExactlyFull", Repeat(0x91, 1331, "02"), DisplayMode::CodesOnly, "Size: 1332", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, CutText, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
