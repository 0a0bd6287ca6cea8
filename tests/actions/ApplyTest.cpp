// Apply Changes on every path, checked against the image bytes afterwards.

#include <gtest/gtest.h>

#include "actions/Apply.h"
#include "actions/Listing.h"
#include "Fixture.h"

namespace qm::test {
namespace {

using Outcome = ApplyResult::Outcome;

struct ApplyCase {
    const char* name;
    const char* oldBytes;   // string 0; string 1 "Yo[02]" follows it
    const char* text;
    bool guard;
    Outcome outcome;
    const char* bytesAfter;  // from string 0's offset; null: unchanged
    const char* shownAfter;  // the edit box afterwards (text and codes)
    const char* message;
};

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
    {"GuardOffWritesLarger", "78 99 02", "Hey[02]", false, Outcome::Written,
     "78 95 A9 02 9F 02", "Hey[02]", ""},
    {"ShorterLeavesOldTail", "78 95 9C 9C 9F 02", "Hi[02]", true, Outcome::Written,
     "78 99 02 9C 9F 02 89 9F 02", "Hi[02]", ""},
    {"WithoutFinalEndRunsOn", "78 99 02", "Abc", true, Outcome::Written, "71 92 93 89 9F 02",
     "AbcYo[02]", ""},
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

TEST_P(ApplyPaths, WritesOnlyWhatItReports) {
    const ApplyCase& c = GetParam();
    TempDir dir;
    Fixture f;
    f.SetWords({"the"});
    const auto offsets = f.Strings({Hex(c.oldBytes), Hex("89 9F 02")});
    auto image = f.OpenListed(dir);
    ASSERT_TRUE(image);
    ASSERT_EQ(EntryTable.count(), 2);

    const ApplyResult result = ApplyChanges(image.get(), 0, c.text, c.guard);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    if (c.outcome == Outcome::Written) {
        EXPECT_EQ(result.caption, "");
    } else {
        EXPECT_EQ(result.caption, "Pre-Write Error");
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
        EXPECT_EQ(ShowEntryText(*image, 0, TextAndCodesDisplay, 0).editText, c.shownAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyPaths, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyChanges, ShorterTextCannotGrowBackWithTheGuardOn) {
    TempDir dir;
    Fixture f;
    f.Strings({Cat(Chars("Hello"), Hex("02"))});
    auto image = f.OpenListed(dir);
    ASSERT_TRUE(image);
    ASSERT_EQ(ApplyChanges(image.get(), 0, "Hi[02]", true).outcome, Outcome::Written);
    const ApplyResult again = ApplyChanges(image.get(), 0, "Hello[02]", true);
    EXPECT_EQ(again.outcome, Outcome::TooLarge);
    EXPECT_EQ(again.oldSize, 3);
    EXPECT_EQ(again.newSize, 6);
}

// The window's edit box holds characters its 8-bit text has no form for;
// the check reads the text as the user sees it.
TEST(ApplyChanges, ShownTextIsTheOneChecked) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto image = f.OpenListed(dir);
    ASSERT_TRUE(image);
    const ApplyResult r = ApplyChanges(image.get(), 0, "5 ?[02]", false, "5 \xE2\x82\xAC[02]");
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
    auto image = f.OpenListed(dir);
    ASSERT_TRUE(image);
    EXPECT_EQ(ApplyChanges(nullptr, 0, "Yo[02]", false).outcome, Outcome::NoImage);
    EXPECT_EQ(ApplyChanges(image.get(), -1, "Yo[02]", false).outcome, Outcome::NoEntry);
    EXPECT_EQ(ApplyChanges(image.get(), 1, "Yo[02]", false).outcome, Outcome::NoEntry);
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

TEST(ApplyChanges, FailedWriteIsReportedAndWritesNothing) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02")});
    auto image = f.OpenListed(dir, "image.smc", RomImage::Access::ReadOnly);
    ASSERT_TRUE(image);
    const ApplyResult result = ApplyChanges(image.get(), 0, "Yo[02]", true);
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
    auto image = f.OpenListed(dir);
    ASSERT_TRUE(image);
    const ApplyResult result = ApplyChanges(image.get(), 0, "Yo[02]", false);
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_NE(result.message.find("past the end of the image"), std::string::npos)
        << result.message;
    EXPECT_TRUE(ReadBytes(dir.File("image.smc")) == f.bytes);
}

}  // namespace
}  // namespace qm::test
