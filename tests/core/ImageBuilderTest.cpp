// The synthetic image builder: every option keeps the layout the core reads,
// the strings it places decode to the sizes it placed, and a seed always
// gives the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "../common/Listing.h"
#include "TestFiles.h"
#include "index/EntryTable.h"
#include "rom/RomImage.h"
#include "text/Decoder.h"
#include "tools/ImageBuilder.h"

namespace qm::build {
namespace {

using test::ReadBytes;
using test::TempDir;

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value. A failure therefore
// comes back as a null pointer, which the caller must check before using the image. Access is
// read-write because one test goes on to grow the file.
std::unique_ptr<RomImage> WriteAndOpen(const TempDir& dir, const ImageOptions& options,
                                       ImageFacts* facts = nullptr,
                                       const std::string& name = "image.smc") {
    std::string error;
    EXPECT_TRUE(WriteImage(dir.File(name), options, &error, facts)) << error;
    auto image = test::OpenImage(dir.File(name), RomImage::Access::ReadWrite, &error);
    EXPECT_TRUE(image) << error;
    return image;
}

// Reads four bytes, lowest first: 12 1B C5 00 gives 0xC51B12. The top byte is widened to unsigned
// before the shift, as 0x80 or more shifted by 24 does not fit an int. The caller keeps at + 3
// inside the vector.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// ---- size, title and placement for each option ----

struct LayoutCase {
    const char* name;
    ImageOptions options;
    int64_t size;
    // Given even where the file ends before it; the expected title is then empty.
    int64_t titleAt;    // where the title field sits in this image
    std::string title;  // its 15 bytes
    RomType type;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Lets a table entry state its change to the default options in one expression. It takes a plain
// function pointer, so the lambdas cannot capture anything.
ImageOptions With(void (*change)(ImageOptions&)) {
    ImageOptions options;
    change(options);
    return options;
}

// The length is given because a string made from the literal alone would stop at the first zero,
// after 11 characters.
const std::string kPaddedShortTitle("EARTH BOUND\0\0\0\0", 15);

// The offsets come in pairs 0x200 apart: the title is at 0xFFC0 without the copier header and at
// 0x101C0 with it, and the sizes 0x300000 and 0x400000 grow in the same way. NoHeader has an
// intact title yet is expected to be Unknown, so the text alone does not decide the type. The cut
// at 0x101C8 leaves eight bytes of the title, "EARTH BO".
const LayoutCase kLayoutCases[] = {
    {"Default", {}, 0x300200, 0x101C0, "EARTH BOUND (J)", RomType::EarthBound},
    {"Mother2", With([](ImageOptions& o) { o.title = "MOTHER-2       "; }), 0x300200, 0x101C0,
     "MOTHER-2       ", RomType::Mother2},
    {"EarthBoundBad", With([](ImageOptions& o) { o.title = "EARTH BOUND    "; }), 0x300200, 0x101C0,
     "EARTH BOUND    ", RomType::EarthBoundBad},
    {"LowerCaseTitle", With([](ImageOptions& o) { o.title = "earth bound (j)"; }), 0x300200,
     0x101C0, "earth bound (j)", RomType::Unknown},
    {"ShortTitleEndsInZeros", With([](ImageOptions& o) { o.title = "EARTH BOUND"; }), 0x300200,
     0x101C0, kPaddedShortTitle, RomType::Unknown},
    {"LongTitleIsCut", With([](ImageOptions& o) { o.title = "EARTH BOUND (J) AND MORE"; }),
     0x300200, 0x101C0, "EARTH BOUND (J)", RomType::EarthBound},
    {"NoHeader", With([](ImageOptions& o) { o.withHeader = false; }), 0x300000, 0xFFC0,
     "EARTH BOUND (J)", RomType::Unknown},
    {"Expanded", With([](ImageOptions& o) { o.expanded = true; }), 0x400200, 0x101C0,
     "EARTH BOUND (J)", RomType::EarthBound},
    {"ExpandedNoHeader", With([](ImageOptions& o) {
         o.expanded = true;
         o.withHeader = false;
     }),
     0x400000, 0xFFC0, "EARTH BOUND (J)", RomType::Unknown},
    {"StressIsExpanded", With([](ImageOptions& o) { o.stressStrings = 1000; }), 0x400200, 0x101C0,
     "EARTH BOUND (J)", RomType::EarthBound},
    {"TruncatedInsideTitle", With([](ImageOptions& o) { o.truncateTo = 0x101C8; }), 0x101C8,
     0x101C0, "EARTH BO", RomType::Unknown},
    {"TruncatedInsidePointerTable", With([](ImageOptions& o) { o.truncateTo = 0xF8BA0; }), 0xF8BA0,
     0x101C0, "EARTH BOUND (J)", RomType::EarthBound},
    {"TruncateLongerChangesNothing", With([](ImageOptions& o) { o.truncateTo = 0x500000; }),
     0x300200, 0x101C0, "EARTH BOUND (J)", RomType::EarthBound},
    {"PaddedToOddSize", With([](ImageOptions& o) { o.padTo = 0x300201; }), 0x300201, 0x101C0,
     "EARTH BOUND (J)", RomType::EarthBound},
    {"PadShorterCuts", With([](ImageOptions& o) { o.padTo = 0x1000; }), 0x1000, 0x101C0, "",
     RomType::Unknown},
    {"ExpandedPaddedToOddSize", With([](ImageOptions& o) {
         o.expanded = true;
         // Two bytes below the 0x400200 of an expanded image, so this padTo shortens the file, as
         // the smaller one in PadShorterCuts does.
         o.padTo = 0x4001FE;
     }),
     0x4001FE, 0x101C0, "EARTH BOUND (J)", RomType::EarthBound},
};

class ImageLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayout, SizeTitleAndUnmovedBytes) {
    const LayoutCase& c = GetParam();
    const std::vector<uint8_t> image = BuildImage(c.options);
    ASSERT_EQ(static_cast<int64_t>(image.size()), c.size);

    // Clamped for images that end inside the title. For one that ends before it, this would lie
    // below titleAt and make a reversed range, so the next statement tests for that and takes an
    // empty string.
    const size_t titleEnd = std::min<size_t>(image.size(), c.titleAt + 15);
    const std::string title = c.titleAt < static_cast<int64_t>(image.size())
                                  ? std::string(image.begin() + c.titleAt, image.begin() + titleEnd)
                                  : std::string();
    EXPECT_EQ(title, c.title);

    // Options never move anything: the bytes they keep are the default image's.
    ImageOptions base;
    // The title is the one option that changes bytes both images keep, so the reference image has
    // to carry the same one.
    base.title = c.options.title;
    const std::vector<uint8_t> plain = BuildImage(base);
    // Without the header, byte 0 of the image is byte 0x200 of the reference. For NoHeader all
    // 0x300000 bytes are compared; for an expanded image only the first 0x300200, as the reference
    // ends there.
    const size_t shift = c.options.withHeader ? 0 : 0x200;
    const size_t kept = std::min(image.size(), plain.size() - shift);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kept, plain.begin() + shift));
    const bool expanded = c.options.expanded || c.options.stressStrings > 0;
    // The size before padTo is applied. Of the cases that set padTo, only PaddedToOddSize goes
    // beyond it, by one byte, which has to be 0xFF.
    const int64_t natural = (expanded ? 0x400200 : 0x300200) - static_cast<int64_t>(shift);
    if (c.options.padTo > natural) {
        EXPECT_TRUE(
            std::all_of(image.begin() + natural, image.end(), [](uint8_t b) { return b == 0xFF; }));
    }

    TempDir dir;
    // The same options once more, this time through a file, so that size and type are judged by
    // the code that reads real images.
    auto rom = WriteAndOpen(dir, c.options);
    ASSERT_TRUE(rom);
    EXPECT_EQ(RomFileSize(*rom), c.size);
    EXPECT_EQ(IdentifyRom(*rom), c.type);
}

INSTANTIATE_TEST_SUITE_P(Options, ImageLayout, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the text the core reads, over several seeds ----

class ImageText : public testing::TestWithParam<uint32_t> {
protected:
    // The image is made twice, in memory for bytes_ and facts_ and in a file for rom_; the tests
    // compare the two, which holds only because equal options give equal images. A fatal failure
    // here keeps the test body from running, so the tests use rom_ without checking it.
    void SetUp() override {
        ImageOptions options;
        options.seed = GetParam();
        bytes_ = BuildImage(options, &facts_);
        rom_ = WriteAndOpen(dir_, options);
        ASSERT_TRUE(rom_);
    }
    // Declared before rom_, so it is destroyed after it: the image is closed before its folder
    // goes.
    TempDir dir_;
    ImageFacts facts_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<RomImage> rom_;
};

TEST_P(ImageText, RawRangesHoldStringsBackToBack) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    ASSERT_FALSE(facts_.rawStrings.empty());
    // Where the next string has to start. It is used only within a range, as the first string of
    // each range is held to the range's own start.
    int32_t next = RawTextRanges[0].first;
    for (size_t i = 0; i < facts_.rawStrings.size(); ++i) {
        const PlacedString& s = facts_.rawStrings[i];
        const TextRange& range = RawTextRanges[s.range];
        // The strings are listed range by range, so a change of range between neighbours marks the
        // first and last of each. A range with a single string is both.
        const bool firstOfRange = i == 0 || facts_.rawStrings[i - 1].range != s.range;
        const bool lastOfRange =
            i + 1 == facts_.rawStrings.size() || facts_.rawStrings[i + 1].range != s.range;
        SCOPED_TRACE(testing::Message() << "string at 0x" << std::hex << s.offset << " in range "
                                        << std::dec << s.range + 1);
        EXPECT_EQ(s.offset, firstOfRange ? range.first : next);
        ASSERT_LT(s.offset, range.end);
        // Only the last string of a range runs past its end, and only a little:
        // never into the next range or the dictionary.
        const int32_t end = s.offset + s.size;
        if (lastOfRange) {
            // Running past the end is required, not just allowed, so the readers meet a string
            // that starts inside a range and ends outside it.
            EXPECT_GT(end, range.end);
            // Index 6 is the range before the dictionary, so its overrun must stop there and not
            // at the next range. The last range has nothing after it but the end of the unexpanded
            // image, 0x300200.
            const int32_t limit = s.range == 6   ? kDictionaryOffset
                                  : s.range < 10 ? RawTextRanges[s.range + 1].first
                                                 : 0x300200;
            EXPECT_LE(end, limit);
        } else {
            // Strictly less, so that the string after it still starts inside the range.
            EXPECT_LT(end, range.end);
        }
        // 0x02 is the byte that ends a string.
        EXPECT_EQ(bytes_[end - 1], 0x02);

        int32_t decoded = 0;
        char text[kEditTextSize];
        DecodeString(*rom_, TextDictionary, Log, s.offset, text, true, false, decoded);
        // The decoder finds the end on its own; agreeing with the placed size means that no 0x02
        // inside the string stopped it early and that it did not run on into the next one.
        ASSERT_EQ(decoded, s.size);
        next = end;
    }

    // The listing has to find the same strings in the same order, including those that run past
    // the end of their range.
    ASSERT_EQ(test::BuildTable(*rom_, TextDictionary, Log, ListingMode::RawText, EntryTable),
              static_cast<int>(facts_.rawStrings.size()));
    for (size_t i = 0; i < facts_.rawStrings.size(); ++i)
        ASSERT_EQ(EntryTable.entries[i].pointer.value(),
                  FileOffsetToSnes(facts_.rawStrings[i].offset))
            << i;
}

TEST_P(ImageText, PointerTableReachesPlacedStrings) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    ASSERT_EQ(facts_.tptPointers.size(), 1406u);
    // Kept as SNES addresses, the form the table's pointers have.
    std::set<int32_t> starts;
    for (const PlacedString& s : facts_.rawStrings) starts.insert(FileOffsetToSnes(s.offset));

    std::vector<int32_t> listed;
    std::vector<int32_t> locations;
    int zeroSprites = 0, zeroMovements = 0;
    for (int i = 0; i < 1406; ++i) {
        // The record is picked apart by hand, not with the core's reader, so the two can be
        // checked against each other. The test uses the two bytes at 5, the byte at 8 and the
        // four-byte pointer at 13.
        const size_t at = TptRecord::kFirst + static_cast<size_t>(i) * TptRecord::kSize;
        const int32_t pointer = static_cast<int32_t>(Le32(bytes_, at + 13));
        EXPECT_EQ(pointer, facts_.tptPointers[i]) << "record " << i;
        zeroSprites += bytes_[at + 5] == 0 && bytes_[at + 6] == 0;
        zeroMovements += bytes_[at + 8] == 0;
        // The rule for which records are listed; the number and order found this way must match
        // both the builder's facts and the table built below.
        if (InValidTextRange(SnesToFileOffset(pointer))) {
            listed.push_back(pointer);
            locations.push_back(static_cast<int32_t>(at));
            // 0xFFFFFF passes the range check but is there only as its upper edge: it would lie at
            // 0x4001FF, past the end of this image, so no string starts there.
            if (pointer != 0xFFFFFF) {
                EXPECT_TRUE(starts.count(pointer)) << std::hex << pointer;
            }
        }
    }
    EXPECT_EQ(listed, facts_.listedPointers);
    // Together with the upper bounds below: the table must hold records with a zero and records
    // without one, for both fields.
    EXPECT_GT(zeroSprites, 0);
    EXPECT_GT(zeroMovements, 0);
    EXPECT_LT(zeroSprites, 1406);
    EXPECT_LT(zeroMovements, 1406);

    auto count = [](const std::vector<int32_t>& v, int32_t p) {
        return std::count(v.begin(), v.end(), p);
    };
    // The lowest and highest pointers still listed, each present once. Their outer neighbours,
    // 0xC51B11 and 0x1000000, are among those skipped below.
    for (int32_t edge : {0xC51B12, 0xFFFFFF}) EXPECT_EQ(count(listed, edge), 1) << std::hex << edge;
    for (int32_t skipped : {0, 0xC51B11, 0x1000000}) {
        // The pointer must really be in the table, or its absence from the listing would prove
        // nothing.
        EXPECT_GE(count(facts_.tptPointers, skipped), 1) << std::hex << skipped;
        EXPECT_EQ(count(listed, skipped), 0) << std::hex << skipped;
    }

    ASSERT_EQ(test::BuildTable(*rom_, TextDictionary, Log, ListingMode::PointerTable, EntryTable),
              static_cast<int>(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(EntryTable.entries[i].pointer.value(), listed[i]);
        // An entry's location is the file offset of its record's start, not of the pointer 13
        // bytes further on.
        EXPECT_EQ(EntryTable.entries[i].location.value(), locations[i]);
    }
}

TEST_P(ImageText, DictionaryHoldsTheWords) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    ASSERT_EQ(facts_.words.size(), 767u);
    // The starting values lie outside what the words can give, so the first word replaces both.
    size_t stored = 0, shortest = 99, longest = 0;
    for (const std::string& word : facts_.words) {
        // One more than the letters, for the byte that ends each stored word.
        stored += word.size() + 1;
        shortest = std::min(shortest, word.size());
        longest = std::max(longest, word.size());
        EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) {
            // isalpha is undefined for negative values, which a plain char can have.
            return std::isalpha(static_cast<unsigned char>(c));
        })) << word;
    }
    EXPECT_EQ(shortest, 1u);
    EXPECT_EQ(longest, 24u);
    EXPECT_EQ(std::set<std::string>(facts_.words.begin(), facts_.words.end()).size(), 767u);
    // The words must end before the eighth range starts. With the limit on the seventh range's
    // overrun, this keeps dictionary and text apart on both sides.
    EXPECT_LE(kDictionaryOffset + stored, static_cast<size_t>(RawTextRanges[7].first));

    TextDictionary = LoadDictionary(*rom_);
    // Slot 0 is the empty string and the words follow from 1, so words[0] is entry 1 and
    // words[766] is entry 767.
    EXPECT_STREQ(TextDictionary[0], "");
    for (int k = 0; k < 767; ++k)
        ASSERT_EQ(TextDictionary[k + 1], facts_.words[k]) << "entry " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ImageText, testing::Values(1u, 2u, 0xC0FFEEu));

TEST(ImageSeed, SameSeedSameImageOtherSeedOtherImage) {
    ImageOptions options;
    options.seed = 42;
    ImageFacts a, b, c;
    const std::vector<uint8_t> first = BuildImage(options, &a);
    EXPECT_EQ(BuildImage(options, &b), first);
    EXPECT_EQ(a.tptPointers, b.tptPointers);
    EXPECT_EQ(a.words, b.words);
    // Only the counts are compared here; what the strings hold is covered by the comparison of the
    // whole images.
    EXPECT_EQ(a.rawStrings.size(), b.rawStrings.size());

    options.seed = 43;
    EXPECT_NE(BuildImage(options, &c), first);
    // Both are checked so that a seed which changed only the words, or only the pointers, would
    // not pass.
    EXPECT_NE(a.words, c.words);
    EXPECT_NE(a.tptPointers, c.tptPointers);
}

// Two listed records on one string: the second record's pointer, and
// nothing else, differs from the image without the option.
TEST(ImageShared, TheSecondListedRecordTakesTheFirstOnesString) {
    ImageOptions options;
    ImageFacts plain, shared;
    const std::vector<uint8_t> before = BuildImage(options, &plain);
    options.sharedString = true;
    const std::vector<uint8_t> after = BuildImage(options, &shared);
    ASSERT_EQ(shared.sharedRecords.size(), 2u);
    // These are record numbers, used as indices into tptPointers. The two checks below show that
    // they are the first two records the listing takes, not simply records 0 and 1.
    const int first = shared.sharedRecords[0], second = shared.sharedRecords[1];
    EXPECT_EQ(plain.listedPointers[0], plain.tptPointers[first]);
    EXPECT_EQ(plain.listedPointers[1], plain.tptPointers[second]);
    EXPECT_EQ(shared.tptPointers[second], plain.tptPointers[first]);
    EXPECT_EQ(shared.listedPointers[1], shared.listedPointers[0]);
    // The file offset of the second record's pointer. The four bytes from here are the only ones
    // allowed to differ, so the loop below skips at to at + 3.
    const size_t at = TptRecord::kFirst + static_cast<size_t>(second) * TptRecord::kSize + 13;
    EXPECT_EQ(static_cast<int32_t>(Le32(after, at)), plain.tptPointers[first]);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < at || i >= at + 4) {
            ASSERT_EQ(after[i], before[i]) << "offset 0x" << std::hex << i;
        }
    }
}

// ---- the expanded area ----

TEST(ImageExpanded, AreaIsWhatExpandRomAppends) {
    TempDir dir;
    auto rom = WriteAndOpen(dir, ImageOptions{}, nullptr, "grown.smc");
    ASSERT_TRUE(rom);
    const ExpandRomResult grown = ExpandRom(*rom, kExpandedImageLimit);
    // Growth is required as well as success, because an expansion that reported success but added
    // nothing would leave no new area to compare.
    ASSERT_TRUE(grown.ok && grown.grew) << grown.message;
    // Closes the image before its file is read back by name.
    rom.reset();

    ImageOptions expanded;
    expanded.expanded = true;
    EXPECT_TRUE(ReadBytes(dir.File("grown.smc")) == BuildImage(expanded));
}

struct StressCase {
    const char* name;
    int64_t strings;
    int listed;  // entries of the expanded ROM listing
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

class ImageStress : public testing::TestWithParam<StressCase> {};

TEST_P(ImageStress, AreaStartsWithOneByteStrings) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    const StressCase& c = GetParam();
    ImageOptions options;
    // Set openly for the case with 0 strings, which would otherwise give an image of ordinary
    // size; a positive count expands it anyway.
    options.expanded = true;
    options.stressStrings = c.strings;
    const std::vector<uint8_t> image = BuildImage(options);
    ASSERT_EQ(image.size(), 0x400200u);
    for (size_t at = 0x300200; at < image.size(); ++at) {
        const size_t i = at - 0x300200;
        // The first c.strings bytes each end a string, and so does the last byte of each 256-byte
        // block. With 300 strings, bytes 0 to 299 are 0x02, 300 to 510 are zero and 511 is 0x02
        // again, which makes one string of the 212 bytes from 300.
        const uint8_t expected =
            (static_cast<int64_t>(i) < c.strings || i % 256 == 255) ? 0x02 : 0x00;
        ASSERT_EQ(image[at], expected) << std::hex << "at 0x" << at;
    }

    TempDir dir;
    auto rom = WriteAndOpen(dir, options);
    ASSERT_TRUE(rom);
    // Only strings that start before 0x400100 are listed, which is 0xFFF00 bytes of the area. With
    // no stress strings that is 4095 blocks. One string splits the first block in two, giving
    // 4096. Filling all 0x100000 bytes lists no more than filling 0xFFF00.
    EXPECT_EQ(test::BuildTable(*rom, TextDictionary, Log, ListingMode::ExpandedRom, EntryTable),
              c.listed);
}

// 300 strings reach into the second block: its rest is one string, and 4093
// whole blocks start before 0x400100.
INSTANTIATE_TEST_SUITE_P(Counts, ImageStress,
                         testing::Values(StressCase{"NoStress", 0, 4095},
                                         StressCase{"OneString", 1, 4096},
                                         StressCase{"IntoSecondBlock", 300, 300 + 1 + 4093},
                                         StressCase{"WholeListedArea", 0xFFF00, 0xFFF00},
                                         StressCase{"WholeArea", 0x100000, 0xFFF00}),
                         [](const testing::TestParamInfo<StressCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- writing ----

TEST(ImageWrite, WritesTheBuiltBytesOrFailsLeavingTheTargetAlone) {
    TempDir dir;
    ImageOptions options;
    options.seed = 9;
    std::string error;
    ASSERT_TRUE(WriteImage(dir.File("a.smc"), options, &error)) << error;
    EXPECT_TRUE(ReadBytes(dir.File("a.smc")) == BuildImage(options));

    // Emptied before each call that should fail, so that the text checked afterwards comes from
    // that call.
    error.clear();
    EXPECT_FALSE(WriteImage(dir.File("missing/a.smc"), options, &error));
    EXPECT_NE(error.find("missing/a.smc"), std::string::npos) << error;

    ImageOptions bad = options;
    // One more than the 0x100000 bytes of the expanded area, where each string takes one byte. The
    // target from the first write is named again, to show that bad options leave an existing file
    // as it was.
    bad.stressStrings = 0x100001;
    error.clear();
    EXPECT_FALSE(WriteImage(dir.File("a.smc"), bad, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ReadBytes(dir.File("a.smc")) == BuildImage(options));

    // A folder in the way: nothing replaced and no temporary file left.
    std::filesystem::create_directory(dir.File("folder"));
    error.clear();
    EXPECT_FALSE(WriteImage(dir.File("folder"), options, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("folder.part")));
}

}  // namespace
}  // namespace qm::build
