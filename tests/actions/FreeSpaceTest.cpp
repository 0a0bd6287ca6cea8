// Free space: filler blocks that nothing used or points into, and the first
// run of them that holds a text.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ExpandedFixture.h"
#include "actions/fit/FreeSpace.h"

namespace qm::test {
namespace {

// Each case changes a freshly expanded image and asks for a run of the given length; first is the
// file offset where that run starts, or -1 for none. freeBlocks counts the whole area after the
// change, so it also shows how many blocks the change took from the 4095 of a fresh area.
struct FreeCase {
    const char* name;
    std::function<void(Fixture&)> setup;  // on the freshly expanded fixture
    int32_t bytes;
    int32_t first;  // FirstRun's answer
    int freeBlocks;
};

void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.name; }

// FirstRun's answer as the table gives it: -1 for none.
int32_t At(std::optional<FileOffset> run) { return run ? run->value() : -1; }

class Free : public ::testing::TestWithParam<FreeCase> {};

TEST_P(Free, FirstRunThatHoldsTheText) {
    const FreeCase& c = GetParam();
    Fixture f;
    Expand(f);
    // The setup runs after Expand, so it can overwrite filler or cut the file, and before Open,
    // which takes the bytes as they stand then.
    c.setup(f);
    TempDir dir;
    auto image = f.Open(dir);
    ASSERT_TRUE(image);
    const FreeSpace space = FindFreeSpace(*image, ScanReferences(*image));
    EXPECT_EQ(At(space.FirstRun(c.bytes)), c.first);
    EXPECT_EQ(space.FreeBlocks(), c.freeBlocks);
}

const int32_t kJumpTo0 = kAreaSnes;            // block 0's start
// 0xF00109, byte 9 of block 1: an address anywhere inside a block takes the block, not just one at
// its start.
const int32_t kJumpTo1 = kAreaSnes + 256 + 9;  // inside block 1

INSTANTIATE_TEST_SUITE_P(
    Blocks, Free,
    ::testing::Values(
        FreeCase{"FreshAreaOneByte", [](Fixture&) {}, 1, Block(0), 4095},
        FreeCase{"FreshAreaWholeBlock", [](Fixture&) {}, 256, Block(0), 4095},
        FreeCase{"OneByteMoreTakesTwo", [](Fixture& f) { f.Put(Block(1), Hex("78 02")); }, 257,
                 Block(2), 4094},
        FreeCase{"TextWritten", [](Fixture& f) { f.Put(Block(0), Cat(Chars("Hi"), Hex("02"))); },
                 10, Block(1), 4094},
        FreeCase{"LastByteNoLongerEnds", [](Fixture& f) { f.bytes[Block(0) + 255] = 0; }, 10,
                 Block(1), 4094},
        FreeCase{"RecordIntoTheMiddle", [](Fixture& f) { f.Record(40, kAreaSnes + 0x80, 0, 0); },
                 10, Block(1), 4094},
        FreeCase{"RecordAtTheLastByte", [](Fixture& f) { f.Record(40, kAreaSnes + 255, 0, 0); }, 10,
                 Block(1), 4094},
        FreeCase{"RecordAtTheStart", [](Fixture& f) { f.Record(40, kAreaSnes, 0, 0); }, 10,
                 Block(1), 4094},
        FreeCase{"CodesFromARawString",
                 [](Fixture& f) {
                     // Two codes take the two blocks they point into: 4095 - 2 = 4093 stay free,
                     // and the first run moves on to block 2.
                     f.Strings({Cat(Cat(Jump(Hex("0A"), kJumpTo0), Jump(Hex("08"), kJumpTo1)),
                                    Hex("02"))});
                 },
                 10, Block(2), 4093},
        FreeCase{"CodeFromTheArea",
                 [](Fixture& f) { f.Put(Block(9), Cat(Jump(Hex("1B 03"), kJumpTo0), Hex("02"))); },
                 10, Block(1), 4093},
        FreeCase{"RunAfterAGap",
                 [](Fixture& f) {
                     // 600 bytes need three blocks (768 bytes). Blocks 0 and 1 are two in a row,
                     // so the run is blocks 3 to 5.
                     f.Put(Block(2), Hex("78 02"));
                     f.Put(Block(6), Hex("78 02"));
                 },
                 600, Block(3), 4093},
        FreeCase{"NoRunLongEnough",
                 [](Fixture& f) {
                     // The odd blocks 1 to 4093 are used, 2047 of them. That leaves 2048 free
                     // blocks with no two side by side, and 257 bytes need two.
                     for (int i = 1; i < 4095; i += 2) f.Put(Block(i), Hex("78 02"));
                 },
                 257, -1, 2048},
        FreeCase{"NeverTheUnlistedBlock",
                 [](Fixture& f) {
                     // The area is 0x100000 bytes, 4096 blocks. The last one still holds its
                     // filler here, yet it is neither counted nor offered.
                     for (int i = 0; i < 4095; ++i) f.Put(Block(i), Hex("78 02"));
                 },
                 1, -1, 0},
        FreeCase{"CutInsideABlock", [](Fixture& f) { f.bytes.resize(Block(2) + 100); }, 300,
                 Block(0), 2},
        FreeCase{"CutAtTheStart", [](Fixture& f) { f.bytes.resize(Block(0) - 1); }, 1, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeSpace, AvoidedBlocksAreLeftOut) {
    FreeSpace space;
    space.free.assign(kFreeAreaBlocks, true);
    // The two addresses bound a range to avoid, its end not included. One byte of block 0 rules
    // out that block; the last byte of block 1 leaves block 0 alone, too short for 300 bytes.
    EXPECT_EQ(At(space.FirstRun(300, Block(0), Block(0) + 1)), Block(1));
    EXPECT_EQ(At(space.FirstRun(300, Block(1) + 255, Block(2))), Block(2));
    EXPECT_EQ(At(space.FirstRun(300, Block(0) - 10, Block(0))),
              Block(0));  // ends where the area starts
    EXPECT_EQ(At(space.FirstRun(0)), -1);
}

}  // namespace
}  // namespace qm::test
