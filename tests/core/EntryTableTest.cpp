// The three listing modes on small hand-made images, and
// WriteTptEntry.

#include <gtest/gtest.h>

#include "../common/Listing.h"
#include "TestFiles.h"
#include "index/EntryTable.h"
#include "text/Decoder.h"

namespace qm {
namespace {

using test::Hex;
using test::MakeImage;
using test::OpenBytes;
using test::Patch;
using test::TempDir;

// Checks how an image is turned into rows, one per pointer record or one per string found, and how
// a record is written back. PutRecord plants records in a byte vector, which is opened as a
// temporary image and listed by test::BuildTable into the test's EntryTableData. Several tests
// fill the image with one repeated byte, so that string lengths are fixed and the row count
// follows from the ranges. An address is the file offset less 0x200 plus 0xC00000, so this size
// ends where address 0xF00000 begins.
constexpr size_t kUsualSize = 0x300200;

// File offset of record i. Nothing limits i: Record(1406) is the first offset behind the table,
// where the tests plant a record that must not be read.
int32_t Record(int i) { return TptRecord::kFirst + i * TptRecord::kSize; }

// One record's bytes: filler where nothing is interpreted.
std::vector<uint8_t> RecordBytes(uint32_t pointer, int sprite, int movement) {
    // Sprite is two bytes at 5, movement one byte at 8 and the pointer four bytes at 13, low byte
    // first. Sprite 300 is 0x012C and becomes 2C 01; pointer 0xC51B12 becomes 12 1B C5 00.
    std::vector<uint8_t> r(TptRecord::kSize, 0xEE);
    r[5] = static_cast<uint8_t>(sprite);
    r[6] = static_cast<uint8_t>(sprite >> 8);
    r[8] = static_cast<uint8_t>(movement);
    for (int i = 0; i < 4; ++i) r[13 + i] = static_cast<uint8_t>(pointer >> (8 * i));
    return r;
}

// Overwrites the whole record, filler included. std::copy checks no bounds, so the image must
// already reach the end of record i.
void PutRecord(std::vector<uint8_t>& image, int i, uint32_t pointer, int sprite = 0,
               int movement = 0) {
    const auto r = RecordBytes(pointer, sprite, movement);
    std::copy(r.begin(), r.end(), image.begin() + Record(i));
}

// ---- mode 0 ----

TEST(PointerTableListing, SkipsPointersOutsideTheTextRange) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    auto bytes = MakeImage(kUsualSize);  // all records zero: all skipped
    PutRecord(bytes, 0, 0xC51B12, 300, 7);
    // One below the lowest accepted pointer, as record 3 is one above the highest, 0xFFFFFF.
    PutRecord(bytes, 1, 0xC51B11);
    PutRecord(bytes, 2, 0);
    PutRecord(bytes, 3, 0x1000000);
    PutRecord(bytes, 4, 0xFFFFFF, 0xFFFF, 0xFF);
    // The low 24 bits alone would pass as 0xC51B12, so the top byte has to take part in the range
    // check.
    PutRecord(bytes, 5, 0x80C51B12);  // negative as an int
    PutRecord(bytes, 6, 0xC6A2F3, 1, 2);
    PutRecord(bytes, 1405, 0xC80000, 5, 6);  // the last record
    PutRecord(bytes, 1406, 0xC80000);        // beyond the table: not read
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    // Records 0, 4, 6 and 1405 remain, in table order.
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              4);
    ASSERT_EQ(EntryTable.count(), 4);
    const TextEntry& a = EntryTable.entries[0];
    EXPECT_EQ(a.location.value(), Record(0));
    EXPECT_EQ(a.pointer.value(), 0xC51B12);
    EXPECT_EQ(a.sprite, 300);
    EXPECT_EQ(a.movement, 7);
    const TextEntry& b = EntryTable.entries[1];
    EXPECT_EQ(b.location.value(), Record(4));  // row 1 is record 4: location keeps the link
    EXPECT_EQ(b.pointer.value(), 0xFFFFFF);
    EXPECT_EQ(b.sprite, 65535);
    EXPECT_EQ(b.movement, 255);
    EXPECT_EQ(EntryTable.entries[2].location.value(), Record(6));
    EXPECT_EQ(EntryTable.entries[2].pointer.value(), 0xC6A2F3);
    EXPECT_EQ(EntryTable.entries[3].location.value(), Record(1405));
    EXPECT_EQ(EntryTable.entries[3].location.value() + TptRecord::kSize, TptRecord::kEnd);
}

TEST(PointerTableListing, ReadsExactly1406Records) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    auto bytes = MakeImage(kUsualSize);
    // Record 1406 gets a valid pointer as well, so reading one record too many would show as an
    // extra row. The pointers, 0xC60000 to 0xC6057E, all lie in the text range. Movement has one
    // byte, hence i & 0xFF.
    for (int i = 0; i < 1407; ++i) PutRecord(bytes, i, 0xC60000 + i, i, i & 0xFF);
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              TptRecord::kCount);
    // No record is skipped here, so row and record numbers agree.
    for (int i = 0; i < TptRecord::kCount; ++i) {
        ASSERT_EQ(EntryTable.entries[i].location.value(), Record(i));
        ASSERT_EQ(EntryTable.entries[i].pointer.value(), 0xC60000 + i);
        ASSERT_EQ(EntryTable.entries[i].sprite, i);
        ASSERT_EQ(EntryTable.entries[i].movement, i & 0xFF);
    }
}

// An image that ends inside the table lists none of the records it does not
// wholly contain, wherever the cut falls.
TEST(PointerTableListing, ImageEndingInsideTheTable) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    auto full = MakeImage(Record(20));
    for (int i = 0; i < 20; ++i) PutRecord(full, i, 0xC60000);
    TempDir dir;
    // The cut keeps 0 to kSize bytes of record 10. Records 0 to 9 are whole each time, so ten rows
    // are expected until the last byte of record 10 is there, and then eleven.
    for (int cut = 0; cut <= TptRecord::kSize; ++cut) {
        std::vector<uint8_t> bytes(full.begin(), full.begin() + Record(10) + cut);
        auto image = OpenBytes(dir, bytes, "cut" + std::to_string(cut) + ".smc");
        EXPECT_EQ(
            test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
            cut == TptRecord::kSize ? 11 : 10)
            << cut;
    }
    // Pointer bytes that would pass if the missing ones were zero.
    std::vector<uint8_t> bytes(full.begin(), full.begin() + Record(10) + 16);
    // With a zero on top these three bytes would make 0xC51B12, an accepted pointer. The record
    // has to be left out for its length, not its value.
    bytes[Record(10) + 13] = 0x12;
    bytes[Record(10) + 14] = 0x1B;
    bytes[Record(10) + 15] = 0xC5;
    auto image = OpenBytes(dir, bytes, "cut16.smc");
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              10);
    auto tiny = OpenBytes(dir, Hex("00"), "tiny.smc");
    EXPECT_EQ(test::BuildTable(*tiny, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              0);
}

// ---- mode 1 ----

TEST(RawTextListing, OneByteStringsEverywhere) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    // With 02 everywhere each offset is a string of its own, so a range gives as many rows as it
    // has bytes.
    auto image = OpenBytes(dir, MakeImage(kUsualSize, 0x02));
    int32_t expected = 0;
    for (const TextRange& r : RawTextRanges) expected += r.end - r.first;
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable),
              expected);
    EXPECT_EQ(EntryTable.entries[0].pointer.value(), 0xC51B12);
    // Rows found by scanning have no pointer record, so location, sprite and movement are 0.
    EXPECT_EQ(EntryTable.entries[0].location.value(), 0);
    // The row of the current range's first offset. After the step, at - 1 is the row of its last
    // offset, since end itself is not part of the range. This holds only if the ranges are listed
    // in order with no rows between them.
    int32_t at = 0;
    for (const TextRange& r : RawTextRanges) {
        ASSERT_EQ(EntryTable.entries[at].pointer.value(), FileOffsetToSnes(r.first));
        at += r.end - r.first;
        ASSERT_EQ(EntryTable.entries[at - 1].pointer.value(), FileOffsetToSnes(r.end - 1));
    }
    for (const TextEntry& e : EntryTable.entries) {
        ASSERT_EQ(e.location.value(), 0);
        ASSERT_EQ(e.sprite, 0);
        ASSERT_EQ(e.movement, 0);
    }
}

TEST(RawTextListing, TheRangesAndTheirStartingPoints) {
    // Written out by hand, so that a change to RawTextRanges does not pass unnoticed. For the
    // addresses, 0x5B5B1 less 0x200 plus 0xC00000 gives 0xC5B3B1.
    const std::vector<std::pair<int32_t, int32_t>> ranges = {
        {0x51D12, 0x581C1}, {0x5B5B1, 0x680EC}, {0x68200, 0x701E2},  {0x70200, 0x78100},
        {0x78200, 0x8013B}, {0x80200, 0x88120}, {0x88200, 0x8BE2C},  {0x8DC31, 0x901F2},
        {0x90200, 0x981B2}, {0x98200, 0xA0123}, {0x2F5020, 0x2FA579}};
    const int32_t snes[] = {0xC51B12, 0xC5B3B1, 0xC68000, 0xC70000, 0xC78000, 0xC80000,
                            0xC88000, 0xC8DA31, 0xC90000, 0xC98000, 0xEF4E20};
    // The bound is fixed at eleven, so a new range needs a line in both tables and a higher bound.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(RawTextRanges[i].first, ranges[i].first) << i;
        EXPECT_EQ(RawTextRanges[i].end, ranges[i].second) << i;
        EXPECT_EQ(FileOffsetToSnes(RawTextRanges[i].first), snes[i]) << i;
    }
}

// Three-byte strings from the first offset: the last one starts before the
// end offset and runs past it, and is listed once; the next range starts at
// its own first offset.
TEST(RawTextListing, LastStringMayRunPastTheEnd) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    auto bytes = MakeImage(kUsualSize, 0x02);
    const TextRange first = RawTextRanges[0];
    // Goes on past the end offset, so that the string crossing it is complete with its 02.
    for (int32_t at = first.first; at < first.end + 3; at += 3) {
        bytes[at] = 0x78;
        bytes[at + 1] = 0x99;
        bytes[at + 2] = 0x02;
    }
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    const int32_t length = first.end - first.first;  // 25775
    // Rounds up: the last string starts 3 * 8591 = 25773 bytes into the range, two before its end,
    // and its 02 lies just outside.
    const int32_t strings = (length + 2) / 3;        // 8592
    const TextEntry& last = EntryTable.entries[strings - 1];
    EXPECT_EQ(SnesToFileOffset(last.pointer), first.first + 3 * (strings - 1));
    EXPECT_LT(SnesToFileOffset(last.pointer), first.end);
    EXPECT_GT(SnesToFileOffset(last.pointer) + 3, first.end);
    // The next row belongs to the second range, so the overrun does not shift where that one
    // starts.
    EXPECT_EQ(EntryTable.entries[strings].pointer.value(),
              FileOffsetToSnes(RawTextRanges[1].first));
}

TEST(RawTextListing, FirstStringOfEveryRangeIsListed) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    // Zeros: NEWLINE codes with no END OF STRING, strings of 4000 bytes.
    TempDir dir;
    auto image = OpenBytes(dir, MakeImage(kUsualSize, 0x00));
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    int32_t expected = 0;
    // A string is cut at 4000 bytes and the next starts right behind it, so the division rounds
    // up. The first range, 25775 bytes, gives seven rows.
    for (const TextRange& r : RawTextRanges) expected += (r.end - r.first + 3999) / 4000;
    EXPECT_EQ(EntryTable.count(), expected);
    EXPECT_EQ(SnesToFileOffset(EntryTable.entries[1].pointer), 0x51D12 + 4000);
}

TEST(RawTextListing, ShortImageStillEnds) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    auto image = OpenBytes(dir, MakeImage(0x60000, 0x02));  // ends inside range 2
    // The first range lies wholly inside the image and gives one row per byte. More rows than that
    // show that the listing went on into the second range.
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    // Past the end every string is 4000 bytes of FF.
    EXPECT_GT(EntryTable.count(), 0x581C1 - 0x51D12);
    EXPECT_EQ(EntryTable.entries[0].pointer.value(), 0xC51B12);
}

// ---- mode 2 ----

TEST(ExpandedRomListing, FreshlyExpandedImageLists4095FillerStrings) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    const std::string path = dir.File("image.smc");
    ASSERT_TRUE(test::WriteBytes(path, MakeImage(kUsualSize)));
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    const ExpandRomResult grown = ExpandRom(*image, kExpandedImageLimit);
    // An image that had not grown would read as FF and give 263 rows, so the growth is checked
    // before the count.
    ASSERT_TRUE(grown.ok && grown.grew) << grown.message;
    // The range from 0x300200 to 0x400100 is 0xFFF00 bytes, or 4095 strings of 0x100 bytes. The
    // last starts at 0xF00000 + 4094 * 0x100 = 0xFFFE00.
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::ExpandedRom, EntryTable),
              4095);
    EXPECT_EQ(EntryTable.entries[0].pointer.value(), 0xF00000);
    EXPECT_EQ(EntryTable.entries[1].pointer.value(), 0xF00100);
    EXPECT_EQ(EntryTable.entries[4094].pointer.value(), 0xFFFE00);
    for (const TextEntry& e : EntryTable.entries) {
        ASSERT_EQ(e.location.value(), 0);
        ASSERT_EQ(e.sprite, 0);
        ASSERT_EQ(e.movement, 0);
    }
}

TEST(ExpandedRomListing, AMillionOneByteStrings) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    auto bytes = MakeImage(0x400200, 0x00);
    // The 02 bytes go on to 0x400200, but the range ends at 0x400100, so the last 0x100 of them
    // must not be listed.
    std::fill(bytes.begin() + 0x300200, bytes.end(), 0x02);
    auto image = OpenBytes(dir, bytes);
    const int32_t expected = kExpandedRange.end - kExpandedRange.first;  // 1048320
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::ExpandedRom, EntryTable),
              expected);
    ASSERT_EQ(EntryTable.count(), expected);
    EXPECT_EQ(EntryTable.entries.back().pointer.value(), FileOffsetToSnes(0x4000FF));
    EXPECT_EQ(EntryTable.entries[123456].pointer.value(), FileOffsetToSnes(0x300200 + 123456));
}

TEST(ExpandedRomListing, UnexpandedImageListsStringsOfFF) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    // The image ends exactly where the expanded range begins. Its 02 filler would show as one-byte
    // strings if the listing read it; the 1048320 bytes of the range give 263 rows instead.
    auto image = OpenBytes(dir, MakeImage(kUsualSize, 0x02));
    // Everything from 0x300200 reads as FF: strings of 4000 bytes.
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::ExpandedRom, EntryTable),
              (0x400100 - 0x300200 + 3999) / 4000);
}

// ---- the table itself ----

TEST(BuildEntryTable, SwitchingModesRebuildsFromScratch) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    auto bytes = MakeImage(kUsualSize, 0x02);
    // Every third record, from record 0 on, has pointer 0 and is skipped: 469 of 1406, which
    // leaves 937 rows.
    for (int i = 0; i < TptRecord::kCount; ++i) PutRecord(bytes, i, i % 3 ? 0xC60000 + i : 0);
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    const int first =
        test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable);
    EXPECT_EQ(first, TptRecord::kCount - (TptRecord::kCount + 2) / 3);
    // A copy, since the next call refills the same EntryTableData.
    const std::vector<TextEntry> before = EntryTable.entries;
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    EXPECT_NE(EntryTable.count(), first);
    EXPECT_EQ(test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              first);
    ASSERT_EQ(EntryTable.entries.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(EntryTable.entries[i].location.value(), before[i].location.value());
        EXPECT_EQ(EntryTable.entries[i].pointer.value(), before[i].pointer.value());
    }
}

TEST(BuildEntryTable, OtherModesLeaveItEmpty) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    TempDir dir;
    auto image = OpenBytes(dir, MakeImage(kUsualSize, 0x02));
    // Filled before each unknown mode, so that a count of 0 afterwards shows the table was
    // cleared.
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    ASSERT_GT(EntryTable.count(), 0);
    EXPECT_EQ(
        test::BuildTable(*image, TextDictionary, Log, static_cast<ListingMode>(3), EntryTable), 0);
    EXPECT_EQ(EntryTable.count(), 0);
    test::BuildTable(*image, TextDictionary, Log, ListingMode::RawText, EntryTable);
    EXPECT_EQ(
        test::BuildTable(*image, TextDictionary, Log, static_cast<ListingMode>(-1), EntryTable), 0);
    EXPECT_EQ(EntryTable.count(), 0);
}

// ---- WriteTptEntry ----

// WriteTptEntry's result as the tests read it: ok, and *error its message.
bool WriteFields(RomImage& image, int32_t location, TptFields fields, std::string* error) {
    // The message is copied on success too, so the text of an earlier failure does not stay in
    // *error.
    const Result result = WriteTptEntry(image, FileOffset(location), fields);
    *error = result.message;
    return result.ok;
}

TEST(WriteTptEntry, WritesTheThreeFieldsAndNothingElse) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    // EE marks the bytes the write must not touch. It also makes the other records' pointers
    // 0xEEEEEEEE, outside the text range, so the listing below finds just the written one.
    auto before = MakeImage(TptRecord::kEnd, 0xEE);
    TempDir dir;
    auto image = OpenBytes(dir, before);
    const int32_t location = Record(3);
    std::string error;
    ASSERT_TRUE(WriteFields(*image, location, {SnesAddress(0xC6A2F3), 300, 7}, &error)) << error;
    auto want = before;
    // Offsets within the record. Byte 7, between sprite and movement, is not in the list and must
    // stay EE, while the pointer's top byte is written as 00.
    const std::vector<std::pair<int, uint8_t>> changes = {
        {5, 0x2C}, {6, 0x01}, {8, 0x07}, {13, 0xF3}, {14, 0xA2}, {15, 0xC6}, {16, 0x00}};
    for (auto [at, value] : changes) want[location + at] = value;
    EXPECT_EQ(test::ReadBytes(image->Path()), want);

    // Read back through the pointer table listing.
    ImageReader elsewhere(*image, 0);
    (void)elsewhere.Get();
    test::BuildTable(*image, TextDictionary, Log, ListingMode::PointerTable, EntryTable);
    ASSERT_EQ(EntryTable.count(), 1);
    EXPECT_EQ(EntryTable.entries[0].location.value(), location);
    EXPECT_EQ(EntryTable.entries[0].pointer.value(), 0xC6A2F3);
    EXPECT_EQ(EntryTable.entries[0].sprite, 300);
    EXPECT_EQ(EntryTable.entries[0].movement, 7);
}

TEST(WriteTptEntry, WritesTheLowBytesOfLargeValues) {
    TempDir dir;
    auto image = OpenBytes(dir, MakeImage(TptRecord::kEnd, 0xEE));
    std::string error;
    // Values too wide for their fields are cut, not refused: 0x12345 keeps 45 23 and 0x1FF keeps
    // FF.
    ASSERT_TRUE(WriteFields(*image, Record(0), {SnesAddress(-1), 0x12345, 0x1FF}, &error)) << error;
    const auto bytes = test::ReadBytes(image->Path());
    EXPECT_EQ(bytes[Record(0) + 5], 0x45);
    EXPECT_EQ(bytes[Record(0) + 6], 0x23);
    // The filler here shows that the third byte of 0x12345 was dropped and did not spill over.
    EXPECT_EQ(bytes[Record(0) + 7], 0xEE);
    EXPECT_EQ(bytes[Record(0) + 8], 0xFF);
    for (int i = 13; i < 17; ++i) EXPECT_EQ(bytes[Record(0) + i], 0xFF);
}

TEST(WriteTptEntry, FailuresAreReported) {
    TempDir dir;
    auto image =
        OpenBytes(dir, MakeImage(TptRecord::kEnd, 0xEE), "ro.smc", RomImage::Access::ReadOnly);
    std::string error;
    // The location is a real record, so only the access mode is left to fail on.
    EXPECT_FALSE(WriteFields(*image, Record(0), {SnesAddress(0xC6A2F3), 300, 7}, &error));
    EXPECT_NE(error.find(image->Path()), std::string::npos) << error;
    EXPECT_EQ(test::ReadBytes(image->Path()), MakeImage(TptRecord::kEnd, 0xEE));

    // This image can be written, so the failure has to come from the location: offset 0 is not the
    // start of a record and must be refused before a byte changes.
    auto writable = OpenBytes(dir, MakeImage(TptRecord::kEnd, 0xEE), "rw.smc");
    error.clear();
    EXPECT_FALSE(
        WriteFields(*writable, 0, {SnesAddress(0xC6A2F3), 300, 7}, &error));  // not a record
    EXPECT_FALSE(error.empty());
    // The whole file is compared, so a stray write near offset 0 would show as well as one in the
    // table.
    EXPECT_EQ(test::ReadBytes(writable->Path()), MakeImage(TptRecord::kEnd, 0xEE));
}

}  // namespace
}  // namespace qm
