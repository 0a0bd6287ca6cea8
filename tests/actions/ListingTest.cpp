// Filling a listing and showing one entry.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/listing/Listing.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// Checks how a listing gets its row labels and how one entry is turned into edit text and line and
// size captions. Images come either from a small fixture with known strings and dictionary words
// or from the image builder, and a session is opened on each. FillListing has to run on the
// session before entries are shown, since it fills the labels that the tests compare with the
// session's EntryTable. The last test feeds edit text straight to CurrentSizeLabel, with no image.
TEST(LabelList, KeepsRowsAndReplacements) {
    LabelList labels;
    labels.Append("one");
    labels.Append("");
    labels.Append("three");
    labels.Replace(1, "two, relabelled");
    labels.Replace(7, "no such row");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.at(0), "one");
    EXPECT_EQ(labels.at(1), "two, relabelled");
    EXPECT_EQ(labels.at(2), "three");
    EXPECT_EQ(labels.at(3), "");
    labels.Clear();
    EXPECT_EQ(labels.size(), 0u);
}

// Three strings cover a dictionary label, a code that must not show, and a cut at kLabelLength.
TEST(FillListing, LabelsAreTextWithoutCodesCutTo149) {
    TempDir dir;
    Fixture f;
    f.SetWords({"the", "word"});
    const std::string longText(200, 'a');
    f.Strings({
        Hex("78 99 02"),                                 // Hi
        Cat(Hex("1C 02 05 15 01 50 15 02"), Hex("02")),  // [1C 02 05]the word
        Cat(Chars(longText), Hex("02")),
    });
    Session session(f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    LabelList labels;
    std::vector<int32_t> sizes;
    FillListing(session, ListingMode::PointerTable, labels, &sizes);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.at(0), "Hi");
    EXPECT_EQ(labels.at(1), "the word");
    EXPECT_EQ(labels.at(2), longText.substr(0, kLabelLength));
    // Sizes count stored bytes with the end byte 02, not label characters: 78 99 02 is 3, the
    // second string is 8 + 1 = 9 although its label has 8 letters and a space's worth of text, and
    // the long one is 200 + 1 = 201.
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 9, 201}));
    // The last argument chooses between the whole text and the cut label; index 3 is one past the
    // last entry and must give an empty string.
    EXPECT_EQ(EntryLabel(session, 2, true), longText);
    EXPECT_EQ(EntryLabel(session, 2, false), longText.substr(0, kLabelLength));
    EXPECT_EQ(EntryLabel(session, 3, true), "");
}

// The labels of a generated image are its strings, in table order, in every listing.
class GeneratedListing : public ::testing::TestWithParam<ListingMode> {};

TEST_P(GeneratedListing, LabelsFollowTheTable) {
    TempDir dir;
    build::ImageOptions options;
    options.expanded = true;
    build::ImageFacts facts;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("gen.smc"), options, &error, &facts)) << error;
    Session session(test::OpenImage(dir.File("gen.smc"), RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;

    LabelList labels;
    FillListing(session, GetParam(), labels);
    // An empty table would let the row loop below pass without comparing anything.
    ASSERT_GT(session.EntryTable.count(), 0);
    ASSERT_EQ(labels.size(), static_cast<size_t>(session.EntryTable.count()));
    // Only this mode is compared with the builder's own pointer list; for the other modes the
    // session's table is the sole source of the count.
    if (GetParam() == ListingMode::PointerTable) {
        ASSERT_EQ(session.EntryTable.count(), static_cast<int32_t>(facts.listedPointers.size()));
    }
    for (int i = 0; i < session.EntryTable.count(); ++i) {
        // The expected label is decoded afresh from the entry's pointer, so a label put in the
        // wrong row fails here and names its row.
        const std::string text =
            DecodeText(*image, session.TextDictionary,
                       SnesToFileOffset(session.EntryTable.entries[i].pointer), false);
        ASSERT_EQ(labels.at(i), text.substr(0, kLabelLength)) << "row " << i;
    }
}

std::string ModeName(const ::testing::TestParamInfo<ListingMode>& info) {
    // The enumerator's number is the index, so this order must follow the values of ListingMode.
    static const char* const kNames[] = {"Pointer", "Raw", "Expanded"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Modes, GeneratedListing,
                         ::testing::Values(ListingMode::PointerTable, ListingMode::RawText,
                                           ListingMode::ExpandedRom),
                         ModeName);

TEST(ShowEntryText, BothDisplaysLabelsAndTheTptItem) {
    TempDir dir;
    Fixture f;
    f.SetWords({"the"});
    const auto offsets = f.Strings({Hex("78 99 02"), Hex("15 01 02")});
    f.Record(0, FileOffsetToSnes(offsets[0]), 5, 0);  // movement 0: item gray
    Session session(f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);

    ShownEntry text =
        ShowEntryText(session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    EXPECT_EQ(text.editText, "Hi[02]");
    EXPECT_EQ(text.size, 3);
    EXPECT_EQ(text.lineLabel, "Line: 1/2");
    EXPECT_EQ(text.sizeLabel, "Size: 3");
    EXPECT_FALSE(text.tptEditable);

    ShownEntry codes = ShowEntryText(session, 0, DisplayMode::CodesOnly, ListingMode::PointerTable);
    EXPECT_EQ(codes.editText, "[78 99 02]");
    EXPECT_EQ(CurrentSizeLabel(codes.editText.c_str()), "Current Size: 3 (uncompressed)");

    ShownEntry word =
        ShowEntryText(session, 1, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    EXPECT_EQ(word.editText, "the[02]");
    EXPECT_EQ(word.sizeLabel, "Size: 3");
    // The edit text is measured letter by letter: t, h, e and [02] make 4, while the stored form
    // 15 01 02 takes 3 bytes.
    EXPECT_EQ(CurrentSizeLabel(word.editText.c_str()), "Current Size: 4 (uncompressed)");
    EXPECT_TRUE(word.tptEditable);
    // The same entry is editable in the pointer listing above, so the listing mode alone turns
    // this off.
    EXPECT_FALSE(
        ShowEntryText(session, 1, DisplayMode::TextAndCodes, ListingMode::RawText).tptEditable);
}

TEST(ShowEntryText, EmptyListingShowsNothing) {
    TempDir dir;
    Fixture f;  // no record lists
    Session session(f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    LabelList labels;
    FillListing(session, ListingMode::PointerTable, labels);
    ASSERT_EQ(session.EntryTable.count(), 0);
    const ShownEntry shown =
        ShowEntryText(session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    EXPECT_EQ(shown.editText, "");
    EXPECT_EQ(shown.lineLabel, "Line: 0/0");
    EXPECT_FALSE(shown.tptEditable);
}

TEST(CurrentSizeLabel, MeasuresOrSaysUnknown) {
    EXPECT_EQ(CurrentSizeLabel(""), "Current Size: 0 (uncompressed)");
    // A bracket group counts one for each byte in it: 3 for [1C 02 05], 1 for H and 1 for [02]. An
    // unclosed bracket can't be measured, and a null pointer counts as empty text.
    EXPECT_EQ(CurrentSizeLabel("[1C 02 05]H[02]"), "Current Size: 5 (uncompressed)");
    EXPECT_EQ(CurrentSizeLabel("Hi[02"), "Current Size: Unknown");
    EXPECT_EQ(CurrentSizeLabel(nullptr), "Current Size: 0 (uncompressed)");
}

}  // namespace
}  // namespace qm::test
