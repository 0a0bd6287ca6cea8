// The internal header's checksum on hand-made images whose sums are worked
// out by hand, the size byte, and fixing both through the write history.

#include <gtest/gtest.h>

#include "Fixture.h"
#include "actions/edit/Checksum.h"
#include "tools/ImageBuilder.h"

namespace qm::test {
namespace {

constexpr uint32_t kPair = 0x1FE;  // what a valid checksum and complement add up to

struct Poke {
    uint32_t offset;
    uint8_t value;
};

// An image of one fill byte with a few bytes set; the sum as the SNES counts
// it, written out by hand: a byte in a part that is mirrored n times counts n
// times, and the checksum bytes count as kPair whatever they hold.
struct SumCase {
    const char* name;
    uint32_t size;
    uint8_t fill;
    std::vector<Poke> pokes;
    uint16_t sum;
};

const SumCase kSums[] = {
    {"FourMegabytes", 0x400000, 0, {{0, 0x12}, {0x3FFFFF, 0x34}}, 0x12 + 0x34 + kPair},
    // The last megabyte is mirrored once more to fill 4 MB.
    {"ThreeMegabytes",
     0x300000,
     0,
     {{0x1FFFFF, 0x12}, {0x200000, 0x34}, {0x2FFFFF, 0x56}},
     0x12 + 2 * (0x34 + 0x56) + kPair},
    // 4 MB of 1 and 2 MB more of 1 counted twice: 8 Mi, nothing in 16 bits.
    {"ThreeMegabytesOfOnes", 0x300000, 1, {}, static_cast<uint16_t>(kPair - 4)},
    {"TwoMegabytes", 0x200000, 0, {{0x100000, 0x77}}, 0x77 + kPair},
    // The last half megabyte four times.
    {"TwoAndAHalfMegabytes", 0x280000, 0, {{0, 0x01}, {0x200000, 0x10}}, 0x01 + 4 * 0x10 + kPair},
    // 2 MB, then 1 MB once and its last half megabyte twice.
    {"ThreeAndAHalfMegabytes",
     0x380000,
     0,
     {{0x200000, 0x10}, {0x37FFFF, 0x20}},
     0x10 + 2 * 0x20 + kPair},
    {"SixMegabytes", 0x600000, 0, {{0x3FFFFF, 0x22}, {0x500000, 0x11}}, 0x22 + 2 * 0x11 + kPair},
    {"SixtyFourKilobytes", 0x10000, 0, {{0x8000, 0x99}}, 0x99 + kPair},
    {"NinetySixKilobytes", 0x18000, 0, {{0x10000, 0x05}}, 2 * 0x05 + kPair},
    // 0x400000 * 0xFF is nothing in 16 bits; the four checksum bytes' 0xFF
    // give way to kPair.
    {"FourMegabytesOfFF", 0x400000, 0xFF, {}, static_cast<uint16_t>(kPair - 4 * 0xFF)},
};

using Bytes = std::vector<uint8_t>;

std::unique_ptr<RomImage> OpenFile(const TempDir& dir, const Bytes& bytes) {
    return test::OpenBytes(dir, bytes, "image.smc", RomImage::Access::ReadOnly);
}

Bytes MakeSumImage(const SumCase& c, const Bytes& pair) {
    Bytes image(c.size, c.fill);
    for (const Poke& p : c.pokes) image[p.offset] = p.value;
    std::copy(pair.begin(), pair.end(), image.begin() + kComplementOffset);
    return image;
}

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class Sum : public ::testing::TestWithParam<SumCase> {};

TEST_P(Sum, IsTheMirroredSumWhateverTheChecksumBytesHold) {
    const SumCase& c = GetParam();
    for (const Bytes& pair : {Bytes{0, 0, 0, 0}, Bytes{0xFF, 0xFF, 0, 0}, Hex("12 9A 7F E3")}) {
        const Bytes image = MakeSumImage(c, pair);
        EXPECT_EQ(SnesChecksum(image.data(), image.size()), c.sum)
            << int{pair[0]} << " " << int{pair[1]} << " " << int{pair[2]} << " " << int{pair[3]};
    }
}

// The same through an image file with its copier header, which is not
// summed (its bytes would change every sum here). The size byte still holds
// the fill; the checksum to expect counts the size byte the image should have.
TEST_P(Sum, OfTheImageFileLeavesTheCopierHeaderOut) {
    const SumCase& c = GetParam();
    Bytes file(kHeaderSize, 0xEE);
    const Bytes image = MakeSumImage(c, Bytes{0, 0, 0, 0});
    file.insert(file.end(), image.begin(), image.end());
    TempDir dir;
    auto rom = OpenFile(dir, file);
    ASSERT_TRUE(rom);
    const ChecksumResult r = CheckChecksum(*rom);
    ASSERT_TRUE(r.ok) << r.message;
    const uint16_t sum = static_cast<uint16_t>(c.sum - c.fill + RomSizeByte(c.size));
    EXPECT_EQ(r.expected.checksum, sum);
    EXPECT_EQ(r.expected.complement, sum ^ 0xFFFF);
    EXPECT_EQ(r.expected.romSize, RomSizeByte(c.size));
    EXPECT_EQ(r.stored.romSize, c.fill);
    EXPECT_EQ(r.stored.checksum, 0);
    EXPECT_EQ(r.stored.complement, 0);
    EXPECT_FALSE(r.matches);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Sum, ::testing::ValuesIn(kSums),
                         [](const ::testing::TestParamInfo<SumCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Checksum, SizeByteIsLog2OfKilobytesRoundedUp) {
    const std::pair<int64_t, int> kSizes[] = {
        {0x10000, 6},   {0x10001, 7},   {0x18000, 7},   {0x100000, 10}, {0x180000, 11},
        {0x200000, 11}, {0x300000, 12}, {0x400000, 12}, {0x600000, 13},
    };
    for (const auto& [size, log2] : kSizes) EXPECT_EQ(RomSizeByte(size), log2) << size;
}

// The generated image against a sum worked out apart from the program:
// the image copied out to 4 MB by its mirroring, the checksum bytes set to
// a valid pair, every byte added.
TEST(Checksum, GeneratedImageMatchesAnExplicitMirror) {
    const Bytes file = build::BuildImage({});
    Bytes mirrored(file.begin() + kHeaderSize, file.end());
    ASSERT_EQ(mirrored.size(), 0x300000u);
    mirrored.insert(mirrored.end(), mirrored.begin() + 0x200000, mirrored.end());
    ASSERT_EQ(mirrored.size(), 0x400000u);
    const Bytes pair = Hex("FF FF 00 00");
    std::copy(pair.begin(), pair.end(), mirrored.begin() + kComplementOffset);
    uint32_t sum = 0;
    for (uint8_t b : mirrored) sum += b;
    EXPECT_EQ(SnesChecksum(file.data() + kHeaderSize, file.size() - kHeaderSize),
              static_cast<uint16_t>(sum));
}

uint16_t StoredLe16(const Bytes& file, int64_t offset) {
    return static_cast<uint16_t>(file[kHeaderSize + offset] | file[kHeaderSize + offset + 1] << 8);
}

// The fix writes the size byte and the pair, nothing else; the size byte's
// change is part of the sum it writes. Undo puts every byte back.
TEST(Checksum, FixWritesTheFieldsAndUndoesThroughTheHistory) {
    TempDir dir;
    const std::string path = dir.File("gen.smc");
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, {}, &error)) << error;
    Bytes before = ReadBytes(path);
    before[kHeaderSize + kRomSizeByteOffset] = 0x0B;  // as if for 2 MB
    ASSERT_TRUE(WriteBytes(path, before));

    auto image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
    ASSERT_TRUE(image) << error;
    WriteHistory history;
    const ChecksumFixResult fix = FixChecksum(*image, &history);
    ASSERT_TRUE(fix.ok) << fix.message;
    EXPECT_TRUE(fix.written);
    EXPECT_FALSE(fix.check.matches);
    EXPECT_EQ(fix.check.stored.romSize, 0x0B);
    EXPECT_EQ(fix.step.label, "Fix Checksum");

    const Bytes after = ReadBytes(path);
    Bytes expected = before;
    expected[kHeaderSize + kRomSizeByteOffset] = 0x0C;
    const uint16_t sum = SnesChecksum(expected.data() + kHeaderSize, expected.size() - kHeaderSize);
    EXPECT_EQ(StoredLe16(after, kChecksumOffset), sum);
    EXPECT_EQ(StoredLe16(after, kComplementOffset), sum ^ 0xFFFF);
    for (int i = 0; i < 4; ++i)
        expected[kHeaderSize + kComplementOffset + i] = after[kHeaderSize + kComplementOffset + i];
    EXPECT_TRUE(after == expected);

    const ChecksumResult again = CheckChecksum(*image);
    EXPECT_TRUE(again.matches) << again.message;
    EXPECT_FALSE(FixChecksum(*image).written);

    ASSERT_EQ(history.UndoCount(), 1u);
    const HistoryResult undone = history.Undo(*image);
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_TRUE(ReadBytes(path) == before);
    ASSERT_TRUE(history.Redo(*image).ok);
    EXPECT_TRUE(ReadBytes(path) == after);
}

TEST(Checksum, FixOfAReadOnlyImageFailsAndChangesNothing) {
    TempDir dir;
    const std::string path = dir.File("gen.smc");
    std::string error;
    ASSERT_TRUE(build::WriteImage(path, {}, &error)) << error;
    const Bytes before = ReadBytes(path);
    auto image = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
    ASSERT_TRUE(image) << error;
    WriteHistory history;
    const ChecksumFixResult fix = FixChecksum(*image, &history);
    EXPECT_FALSE(fix.ok);
    EXPECT_NE(fix.message.find("read-only"), std::string::npos) << fix.message;
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(ReadBytes(path) == before);
}

TEST(Checksum, ImageWithoutRoomForTheHeaderIsRefused) {
    TempDir dir;
    auto image = OpenFile(dir, Bytes(kHeaderSize + kMinChecksumImage - 1, 0));
    ASSERT_TRUE(image);
    const ChecksumResult r = CheckChecksum(*image);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("too short"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace qm::test
