/*
 * Finds which 256-byte blocks of the expanded area are still unused and picks room among them.
 * FindFreeSpace first marks the blocks that references point into, then compares the others with
 * the filler in file order. FirstRun searches the resulting map without reading the image.
 */
#include "actions/FreeSpace.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Whether the block at offset holds exactly the filler.
bool HoldsFiller(RomImage& image, int32_t offset) {
    static const auto kFiller = [] {
        std::vector<uint8_t> block(kFreeBlockSize, 0x00);
        block.back() = 0x02;
        return block;
    }();
    image.Seek(offset);
    const uint8_t* bytes = nullptr;
    // Peek must leave the position at offset, because the byte loop below starts there when fewer
    // than 256 bytes are buffered.
    if (image.Peek(&bytes) >= static_cast<size_t>(kFreeBlockSize))
        return std::memcmp(bytes, kFiller.data(), kFreeBlockSize) == 0;
    // The block straddles the buffered bytes, or the end of the file.
    for (int i = 0; i < kFreeBlockSize; ++i)
        if (image.Get() != kFiller[static_cast<size_t>(i)]) return false;
    return true;
}

}  // namespace

int FreeSpace::FreeBlocks() const {
    return static_cast<int>(std::count(free.begin(), free.end(), true));
}

int32_t FreeSpace::FirstRun(int32_t bytes, int64_t avoidFirst, int64_t avoidEnd) const {
    if (bytes <= 0) return -1;
    // Rounded up in 64 bits, so a size near the int32_t limit does not overflow: 300 bytes need
    // (300 + 255) / 256 = 2 blocks.
    const int64_t needed = (int64_t{bytes} + kFreeBlockSize - 1) / kFreeBlockSize;
    int64_t run = 0;
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int64_t first = kFreeAreaFirst + int64_t{i} * kFreeBlockSize;
        const bool avoided = first < avoidEnd && avoidFirst < first + kFreeBlockSize;
        // A used or avoided block restarts the count. For 2 blocks with 4 and 5 free, the run
        // completes at 0x300700 and the result is 0x300600, one block back.
        run = free[static_cast<size_t>(i)] && !avoided ? run + 1 : 0;
        if (run == needed) return static_cast<int32_t>(first - (needed - 1) * kFreeBlockSize);
    }
    return -1;
}

FreeSpace FindFreeSpace(RomImage& image, const std::vector<Reference>& references) {
    FreeSpace space;
    const long fileSize = image.Size();
    std::vector<bool> pointedInto(kFreeAreaBlocks, false);
    for (const Reference& ref : references) {
        const int64_t target = int64_t{ref.target} - kSnesToFileDelta;
        if (target >= kFreeAreaFirst && target < kFreeAreaEnd)
            pointedInto[static_cast<size_t>((target - kFreeAreaFirst) / kFreeBlockSize)] = true;
    }
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int32_t first = kFreeAreaFirst + i * kFreeBlockSize;
        // The file ends before this block does, so it and the later ones keep their initial false.
        if (first + kFreeBlockSize > fileSize) break;
        space.free[static_cast<size_t>(i)] =
            !pointedInto[static_cast<size_t>(i)] && HoldsFiller(image, first);
    }
    return space;
}

}  // namespace qm
