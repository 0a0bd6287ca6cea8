/*
 * Checks the conversion between SNES addresses and file offsets, in both directions, without
 * opening any file: a layout is only a size and a header flag, so each case is plain arithmetic.
 * The parameterised suite runs one test over three and four megabytes of data, each with and
 * without a header. The tests after it take a file cut inside a bank, compare the checked
 * conversion with the fixed one, and pin the size from which an image counts as expanded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rom/Positions.h"

namespace qm {
namespace {

constexpr int64_t kThreeMb = 0x300000;
constexpr int64_t kFourMb = 0x400000;

struct LayoutCase {
    const char* name;
    int64_t data;  // cartridge bytes in the file
    bool header;
};

class PositionsTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    // fileSize counts the header too: three megabytes behind a header give 0x300200, not 0x300000.
    ImageLayout Layout() const {
        const LayoutCase& c = GetParam();
        return ImageLayout{c.data + (c.header ? kHeaderSize : 0), c.header};
    }
    int32_t Header() const { return GetParam().header ? kHeaderSize : 0; }
};

// Both ends of every bank the file holds, both ways, and the banks it does
// not: the header's bytes, below $C00000, past the file's last bank, past $FFFFFF.
TEST_P(PositionsTest, MapsEveryBankItHoldsAndNothingElse) {
    const ImageLayout layout = Layout();
    const int64_t banks = GetParam().data / kHiRomBankSize;
    for (int64_t bank = 0; bank < banks; ++bank) {
        // The first and the last byte of the bank are enough to show a shift by one at either
        // edge.
        for (const int64_t in : {int64_t{0}, kHiRomBankSize - 1}) {
            const SnesAddress address(static_cast<int32_t>(0xC00000 + bank * kHiRomBankSize + in));
            const FileOffset offset(static_cast<int32_t>(Header() + bank * kHiRomBankSize + in));
            SCOPED_TRACE(address.value());
            EXPECT_EQ(layout.ToFile(address), offset);
            EXPECT_EQ(layout.ToSnes(offset), address);
        }
    }
    // 0xF00000 for three megabytes. For four it is 0x1000000, the value that also follows it in
    // the list.
    const int32_t pastLast = static_cast<int32_t>(0xC00000 + banks * kHiRomBankSize);
    for (const int32_t outside : {0xBFFFFF, 0, -1, pastLast, 0x1000000, INT32_MAX, INT32_MIN})
        EXPECT_EQ(layout.ToFile(SnesAddress(outside)), std::nullopt) << std::hex << outside;
    const int32_t fileEnd = static_cast<int32_t>(layout.fileSize);
    for (const int32_t outside : {-1, fileEnd, fileEnd + 1, INT32_MIN})
        EXPECT_EQ(layout.ToSnes(FileOffset(outside)), std::nullopt) << std::hex << outside;
    // Without a header offset 0 is cartridge data and maps to 0xC00000, so this check holds for
    // headered layouts only.
    if (GetParam().header) {
        for (const int32_t inHeader : {0, kHeaderSize - 1})
            EXPECT_EQ(layout.ToSnes(FileOffset(inHeader)), std::nullopt) << inHeader;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PositionsTest,
                         ::testing::Values(LayoutCase{"ThreeMbWithHeader", kThreeMb, true},
                                           LayoutCase{"ThreeMbBare", kThreeMb, false},
                                           LayoutCase{"ExpandedWithHeader", kFourMb, true},
                                           LayoutCase{"ExpandedBare", kFourMb, false}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// A file cut inside a bank maps that bank's bytes up to its last one only.
TEST(PositionsCutTest, EndsWithTheFilesLastByte) {
    // One full bank of 0x10000 bytes and a single byte of the next, so 0xC10000 is the last
    // address that maps.
    const ImageLayout cut{kHeaderSize + 0x10001, true};
    EXPECT_EQ(cut.ToFile(SnesAddress(0xC10000)), FileOffset(kHeaderSize + 0x10000));
    EXPECT_EQ(cut.ToFile(SnesAddress(0xC10001)), std::nullopt);
    EXPECT_EQ(ImageLayout{}.ToFile(SnesAddress(0xC00000)), std::nullopt);  // no file
}

// Behind the header the checked conversion agrees with the fixed mapping
// wherever it maps at all.
TEST(PositionsCutTest, AgreesWithTheFixedMappingBehindTheHeader) {
    for (const int64_t data : {kThreeMb, kFourMb}) {
        const ImageLayout layout{kHeaderSize + data, true};
        for (const int32_t snes : {0xC00000, 0xC51B12, 0xEFFFFF, 0xF00000, 0xFFFFFF}) {
            const std::optional<FileOffset> at = layout.ToFile(SnesAddress(snes));
            // With three megabytes 0xEFFFFF is the last of these to map; with four all five do.
            EXPECT_EQ(at.has_value(), snes < 0xC00000 + data) << std::hex << snes;
            if (at) {
                EXPECT_EQ(at->value(), SnesToFileOffset(snes)) << std::hex << snes;
            }
        }
    }
}

TEST(PositionsCutTest, IsExpandedFromTheLastByteOfFourMegabytesOn) {
    EXPECT_FALSE(IsExpanded(-1));
    EXPECT_FALSE(IsExpanded(kHeaderSize + kThreeMb));
    EXPECT_FALSE(IsExpanded(0x4001FE));
    // One byte less than header and four megabytes together, which make 0x400200.
    EXPECT_TRUE(IsExpanded(0x4001FF));
    EXPECT_TRUE(IsExpanded(kHeaderSize + kFourMb));
}

}  // namespace
}  // namespace qm
