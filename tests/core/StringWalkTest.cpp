// The string walk that the reference scans use: the codes with a jump
// address it reports, and sizes that agree with the decoder's everywhere.

#include <gtest/gtest.h>

#include <cstdio>

#include "../common/Listing.h"
#include "TestFiles.h"
#include "index/EntryTable.h"
#include "text/ControlCodes.h"
#include "text/Decoder.h"
#include "text/StringWalk.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::Hex;
using test::OpenBytes;
using test::TempDir;
using test::ToHex;

// One address code that a case expects. In "78 08 10 20 C6 00 02" the code byte is at offset 1 and
// its address at 2; the bytes 10 20 C6 00, lowest first, make 0xC62010, and bytes spells the code
// from its first byte through its address.
struct FoundCode {
    int32_t offset;
    int32_t addressOffset;
    // Unsigned, since 0xFFFF2010 in the last case is too big for int32_t and a braced value may
    // not narrow.
    uint32_t address;
    const char* bytes;
};

struct WalkCase {
    const char* name;
    const char* bytes;  // the string at offset 0, and all of the file
    // Counts the ending 02 as well. Where none is found, 4000 is expected.
    int32_t size;
    std::vector<FoundCode> codes;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes << ")"; }

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, ReportsTheAddressCodesAndTheDecodersSize) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    const WalkCase& c = GetParam();
    TempDir dir;
    auto image = OpenBytes(dir, Hex(c.bytes));
    std::vector<AddressCode> found;
    const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
        found.push_back(code);
    };
    EXPECT_EQ(WalkString(*image, 0, &onCode), c.size);
    int32_t decoded = 0;
    DecodeText(*image, TextDictionary, 0, true, &decoded);
    EXPECT_EQ(decoded, c.size);
    // Stops here on a wrong count, because the loop indexes c.codes by the size of found.
    ASSERT_EQ(found.size(), c.codes.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].offset, c.codes[i].offset) << i;
        EXPECT_EQ(found[i].addressOffset, c.codes[i].addressOffset) << i;
        EXPECT_EQ(static_cast<uint32_t>(found[i].address), c.codes[i].address) << i;
        // ToHex writes upper case digits with single spaces, so the cases must be spelled that way
        // to match.
        EXPECT_EQ(ToHex({found[i].bytes, found[i].bytes + found[i].length}), c.codes[i].bytes) << i;
    }
}

// In AfterAWordAndArguments the 08 at offset 1, the 0A at 3 and 4 and the 06 at 7 belong to
// earlier codes, so the jump at 8 is the single report. EndInsideTheAddress has four 02 bytes that
// are address, not end: the size is 5 for the jump, 1 for 78 and 1 for the last 02.
// PastTheEndReadsFF fills the two lacking address bytes with FF.
INSTANTIATE_TEST_SUITE_P(
    Codes, Walk,
    ::testing::Values(
        WalkCase{
            "IfFlagGoto", "06 34 12 78 56 C5 00 02", 8, {{0, 3, 0xC55678, "06 34 12 78 56 C5 00"}}},
        WalkCase{"Branch", "78 08 10 20 C6 00 02", 7, {{1, 2, 0xC62010, "08 10 20 C6 00"}}},
        WalkCase{"Goto", "0A 10 20 C6 00 02", 6, {{0, 1, 0xC62010, "0A 10 20 C6 00"}}},
        WalkCase{"IfTrueGoto", "1B 03 10 20 C6 00 02", 7, {{0, 2, 0xC62010, "1B 03 10 20 C6 00"}}},
        WalkCase{"AfterAWordAndArguments",
                 "15 08 04 0A 0A 1C 02 06 0A 01 02 03 04 02",
                 14,
                 {{8, 9, 0x04030201, "0A 01 02 03 04"}}},
        WalkCase{"NumberAmountIsNoAddress", "1C 0A 10 20 C6 00 02", 7, {}},
        WalkCase{"PrepareVariableIsNoAddress", "1B 04 78 02", 4, {}},
        WalkCase{"JumpBytesAsArguments", "1D 01 0A 06 02", 5, {}},
        WalkCase{"EndInsideTheAddress",
                 "0A 02 02 02 02 78 02",
                 7,
                 {{0, 1, 0x02020202, "0A 02 02 02 02"}}},
        WalkCase{"PastTheEndReadsFF", "78 0A 10 20", 4000, {{1, 2, 0xFFFF2010, "0A 10 20 FF FF"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A callback may read the image itself, even where a file over 64 MiB (one
// block kept at a time) must drop the block the walk stands in.
TEST(WalkCallback, MayReadTheImage) {
    TempDir dir;
    const std::string path = dir.File("huge.smc");
    const int64_t size = 65 * 1024 * 1024;
    ASSERT_TRUE(test::WriteSparseFile(path, size));  // all zeros
    std::string error;
    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    const std::vector<uint8_t> text = Hex("0A 10 20 C6 00 78 0A 30 40 C6 00 02");
    ASSERT_TRUE(test::Wrote(image->Write(10, text.data(), text.size()), &error)) << error;
    const int64_t elsewhere = 40 * 1024 * 1024;
    const uint8_t mark = 0x55;
    ASSERT_TRUE(test::Wrote(image->Write(elsewhere, &mark, 1), &error)) << error;
    std::vector<int32_t> found;
    const std::function<void(const AddressCode&)> onCode = [&](const AddressCode& code) {
        found.push_back(code.address);
        EXPECT_EQ(ImageReader(*image, elsewhere).Get(), mark);
    };
    EXPECT_EQ(WalkString(*image, 10, &onCode), 12);
    EXPECT_EQ(found, (std::vector<int32_t>{0xC62010, 0xC64030}));
}

// Exactly the four rows that jump carry an address, and it lies inside
// their arguments.
TEST(AddressColumn, MarksTheFourJumpsAndFitsTheirArguments) {
    // The loop alone would pass if a jump's row were lacking from the table; the count notices
    // that.
    int marked = 0;
    for (int i = 0; i < ControlCodeTableSize; ++i) {
        const ControlCodeRow& row = ControlCodeTable[i];
        const bool jump = row.code == 0x06 || row.code == 0x08 || row.code == 0x0A ||
                          (row.code == 0x1B && row.subCode == 0x03);
        EXPECT_EQ(row.address != 0, jump) << row.description;
        if (row.address) {
            ++marked;
            // Four address bytes from row.address end at row.address + 3: with 1, as in 0A, the
            // last is argument 4.
            EXPECT_LE(row.address + 3, ArgumentCount(row)) << row.description;
        }
    }
    EXPECT_EQ(marked, 4);
}

// Every listed string of generated images, the million one-byte strings and
// an image cut inside its text among them: the walk steps as the decoder does.
TEST(WalkSizes, AgreeWithTheDecoderOnGeneratedImages) {
    Dictionary TextDictionary;  // this test's dictionary and log state, as one image's
    InterpreterLogState Log;
    EntryTableData EntryTable;
    struct Image {
        const char* name;
        build::ImageOptions options;
    };
    std::vector<Image> images(4);
    images[0] = {"seed 2", {}};
    images[0].options.seed = 2;
    images[1] = {"expanded", {}};
    images[1].options.expanded = true;
    images[2] = {"stress", {}};
    images[2].options.stressStrings = 5000;
    images[3] = {"cut", {}};
    images[3].options.truncateTo = 0x70300;
    for (const Image& built : images) {
        SCOPED_TRACE(built.name);
        TempDir dir;
        auto image = OpenBytes(dir, build::BuildImage(built.options));
        char text[kEditTextSize];
        int compared = 0;
        for (ListingMode mode :
             {ListingMode::PointerTable, ListingMode::RawText, ListingMode::ExpandedRom}) {
            test::BuildTable(*image, TextDictionary, Log, mode, EntryTable);
            for (const TextEntry& e : EntryTable.entries) {
                const int32_t offset = SnesToFileOffset(e.pointer);
                int32_t size = 0;
                DecodeString(*image, TextDictionary, Log, offset, text, false, false, size);
                // Without a callback the walk just measures. ASSERT ends the test at the first
                // difference, which spares a report for each of very many strings.
                ASSERT_EQ(WalkString(*image, offset), size) << std::hex << offset;
                ++compared;
            }
        }
        // Counted over the three listings of one image together; empty listings would otherwise
        // pass with nothing compared.
        EXPECT_GT(compared, 1000);
    }
}

}  // namespace
}  // namespace qm
