// The Details pages, composed as the window shows them.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/listing/Details.h"
#include "actions/listing/Listing.h"
#include "text/ControlCodes.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

// Checks the text the Details pages show against pages written out by hand. The session supplies
// the data: its entry table holds the addresses, its image the raw bytes and the file type. Input
// packs the session with an entry index, a file name and the string's size, which the raw data
// page obeys rather than works out. Where a real size is wanted DetailsDecode therefore runs
// first, and the same call leaves in the session the log that InterpreterPage returns.
DetailsInput Input(Session* session, int index, int32_t size, const std::string& name = "eb.smc") {
    DetailsInput in;
    in.session = session;
    in.fileName = name;
    in.entryIndex = index;
    in.size = size;
    return in;
}

TEST(DetailsPages, MiscInfoForARecordAndForNone) {
    Session listing;  // a listing without an image
    listing.EntryTable.entries.assign(120, TextEntry{});
    listing.EntryTable.entries[0] = TextEntry{FileOffset(0xF8B92), SnesAddress(0xC50000), 300, 7};
    // Record offset 0 means that no pointer table record is known, so the table page answers
    // Indeterminate. The text address is still good: $C51B12 shows as $51D12.
    listing.EntryTable.entries[119] = TextEntry{FileOffset(0), SnesAddress(0xC51B12), 0, 0};

    // Lines count from 1, so index 0 is 1/120. The hex address is the place in the file, copier
    // header included: 0xC50000 - 0xC00000 + 0x200 = 0x50200.
    EXPECT_EQ(MiscTextAttributesPage(Input(&listing, 0, 64)),
              "Text Attributes:\n\n"
              "Line:                  1/120\n"
              "Hex Address:     $50200\n"
              "SNES Address:  $C50000\n"
              "Size:                   64\n");
    EXPECT_EQ(MiscPointerTablePage(Input(&listing, 0, 64)),
              "Text Pointer Table Attributes:\n\n"
              "Location:        $F8B92\n"
              "Sprite #:          300\n"
              "Movement #:  7\n");

    EXPECT_EQ(MiscTextAttributesPage(Input(&listing, 119, 3)),
              "Text Attributes:\n\n"
              "Line:                  120/120\n"
              "Hex Address:     $51D12\n"
              "SNES Address:  $C51B12\n"
              "Size:                   3\n");
    EXPECT_EQ(MiscPointerTablePage(Input(&listing, 119, 3)),
              "Text Pointer Table Attributes:\n\nIndeterminate");
}

struct RawCase {
    const char* name;
    const char* bytes;
    int32_t size;
    const char* page;
};
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

// The size decides, not the bytes present: 0 gives an empty page although three bytes are there,
// and 3 with a single byte there is filled up with FF.
const RawCase kRawCases[] = {
    {"ThreeBytes", "15 20 02", 3, "15 20 02 "},
    {"SizeZero", "15 20 02", 0, ""},
    {"PastTheEndReadsFF", "78", 3, "78 FF FF "},
};

// Inside these namespaces the class hides the page function of the same name, so calls to the
// function must be written qm::RawDataPage.
class RawDataPage : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawDataPage, EachByteAndABlank) {
    const RawCase& c = GetParam();
    TempDir dir;
    Fixture f;
    // The image ends where the string begins, so the case's bytes become its last ones and a
    // larger size runs past the end.
    f.bytes.resize(kFirstString);
    f.Put(kFirstString, Hex(c.bytes));
    Session session(f.Open(dir));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    session.EntryTable.entries.assign(
        1, TextEntry{FileOffset(0), SnesAddress(FileOffsetToSnes(kFirstString)), 0, 0});
    EXPECT_EQ(qm::RawDataPage(Input(&session, 0, c.size)), c.page);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawDataPage, ::testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DetailsPages, LongPagesAreHeldWhole) {
    TempDir dir;
    Fixture f;
    std::vector<uint8_t> longString(3000, 0x50);
    longString.back() = 0x02;
    f.Strings({longString});
    const std::string longName(250, 'n');  // more than a 256-character line holds
    auto listed = f.OpenListed(dir, longName);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    const int32_t size = DetailsDecode(session, 0);
    ASSERT_EQ(size, 3000);
    const std::string raw = qm::RawDataPage(Input(&session, 0, size));
    // Two hex digits and a blank for each byte, the last one too: 3000 * 3 = 9000.
    EXPECT_EQ(raw.size(), 9000u);
    EXPECT_EQ(raw.substr(raw.size() - 6), "50 02 ");
    EXPECT_NE(
        RomInfoPage(Input(&session, 0, size, longName)).find("File Name:    " + longName + "\n"),
        std::string::npos);
}

TEST(DetailsPages, InterpreterPageIsTheLogOfTheDetailsDecode) {
    TempDir dir;
    Fixture f;
    f.Strings({Hex("78 99 02"), Hex("78 00 99 02")});
    auto listed = f.OpenListed(dir);
    Session& session = *listed;
    RomImage* image = session.image.get();
    ASSERT_TRUE(image);
    // The log expected below covers a single pass, so nothing this earlier display may have logged
    // can show up in it.
    ShowEntryText(session, 1, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    EXPECT_EQ(DetailsDecode(session, 1), 4);
    // Character bytes lie 0x30 above ASCII: 78 is 0x48, H, and 99 is 0x69, i. The codes 00 and 02
    // get a line each.
    EXPECT_EQ(InterpreterPage(session), "H\r\nNEWLINE\r\ni\r\nEND OF STRING");
    // Only entries 0 and 1 have strings. Index 2 must also empty the log, or the page would still
    // show entry 1.
    EXPECT_EQ(DetailsDecode(session, 2), 0);
    EXPECT_EQ(InterpreterPage(session), "");
}

struct RomInfoCase {
    const char* name;
    const char* title;
    int64_t padTo;
    const char* typeName;
    const char* sizeLine;
};
void PrintTo(const RomInfoCase& c, std::ostream* os) { *os << c.name; }

// With padTo at -1 the image keeps its generated size, 3 MB and the 512-byte copier header:
// 3145728 + 512 = 3146240. Otherwise padTo is the size of the whole file. Titles are 15 characters
// long, padded with blanks, and the type depends on the tail as well: without the (J) the ROM is
// called bad.
const RomInfoCase kRomInfoCases[] = {
    {"EarthBound3MB", "EARTH BOUND (J)", -1, "EarthBound ROM", "File size:       3146240 bytes"},
    {"EarthBoundBad", "EARTH BOUND    ", -1, "EarthBound ROM (bad)",
     "File size:       3146240 bytes"},
    {"Mother2", "MOTHER-2       ", -1, "Mother 2 ROM", "File size:       3146240 bytes"},
    {"Unknown", "EARTH BOUND (j)", 0x200000, "Unknown/invalid ROM",
     "File size:       2097152 bytes"},
};

class RomInfo : public ::testing::TestWithParam<RomInfoCase> {};

TEST_P(RomInfo, NamesTheFileTypeAndSize) {
    const RomInfoCase& c = GetParam();
    TempDir dir;
    build::ImageOptions options;
    options.title = c.title;
    options.padTo = c.padTo;
    std::string error;
    ASSERT_TRUE(build::WriteImage(dir.File("game.smc"), options, &error)) << error;
    Session session(test::OpenImage(dir.File("game.smc"), RomImage::Access::ReadOnly, &error));
    RomImage* image = session.image.get();
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(RomInfoPage(Input(&session, 0, 0, image->FileName())),
              std::string("ROM Info:\n\nFile Name:    game.smc\nROM Type:  ") + c.typeName + "\n" +
                  c.sizeLine);
}

// Google Test accepts only letters, digits and underscores in these names, and no two alike, which
// binds the name of each case.
INSTANTIATE_TEST_SUITE_P(Titles, RomInfo, ::testing::ValuesIn(kRomInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
