#include "actions/fit/FreeSpace.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// Whether the block at offset holds exactly the filler.
bool HoldsFiller(const RomImage& image, int32_t offset) {
    static const auto kFiller = [] {
        std::vector<uint8_t> block(kFreeBlockSize, 0x00);
        block.back() = 0x02;
        return block;
    }();
    ImageReader reader(image, offset);
    const uint8_t* bytes = nullptr;
    if (reader.Peek(&bytes) >= static_cast<size_t>(kFreeBlockSize))
        return std::memcmp(bytes, kFiller.data(), kFreeBlockSize) == 0;
    // The block straddles the buffered bytes, or the end of the file.
    for (int i = 0; i < kFreeBlockSize; ++i)
        if (reader.Get() != kFiller[static_cast<size_t>(i)]) return false;
    return true;
}

}  // namespace

int FreeSpace::FreeBlocks() const {
    return static_cast<int>(std::count(free.begin(), free.end(), true));
}

int32_t FreeSpace::FirstRun(int32_t bytes, int64_t avoidFirst, int64_t avoidEnd) const {
    if (bytes <= 0) return -1;
    const int64_t needed = (int64_t{bytes} + kFreeBlockSize - 1) / kFreeBlockSize;
    int64_t run = 0;
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int64_t first = kFreeAreaFirst + int64_t{i} * kFreeBlockSize;
        const bool avoided = first < avoidEnd && avoidFirst < first + kFreeBlockSize;
        run = free[static_cast<size_t>(i)] && !avoided ? run + 1 : 0;
        if (run == needed) return static_cast<int32_t>(first - (needed - 1) * kFreeBlockSize);
    }
    return -1;
}

FreeSpace FindFreeSpace(const RomImage& image, const std::vector<Reference>& references) {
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
        if (first + kFreeBlockSize > fileSize) break;
        space.free[static_cast<size_t>(i)] =
            !pointedInto[static_cast<size_t>(i)] && HoldsFiller(image, first);
    }
    return space;
}

FreeSpaceList::FreeSpaceList(const RomImage& image, const ReferenceIndex& references)
    : fileSize_(image.Size()) {
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int32_t first = kFreeAreaFirst + i * kFreeBlockSize;
        if (first + kFreeBlockSize > fileSize_) break;
        filler_[static_cast<size_t>(i)] = HoldsFiller(image, first);
        Recheck(references, i);
    }
}

void FreeSpaceList::Recheck(const ReferenceIndex& references, int block) {
    const int64_t first = kFreeAreaFirst + int64_t{block} * kFreeBlockSize;
    const int64_t snes = first + kSnesToFileDelta;
    const bool free =
        filler_[static_cast<size_t>(block)] && !references.AnyInto(snes, snes + kFreeBlockSize - 1);
    auto kept = space_.free[static_cast<size_t>(block)];
    if (kept == free) return;
    kept = free;
    freeBlocks_ += free ? 1 : -1;
    if (free) firstFree_ = std::min(firstFree_, block);
}

int32_t FreeSpaceList::FirstRun(int32_t bytes, int64_t avoidFirst, int64_t avoidEnd) const {
    if (bytes <= 0) return -1;
    const int64_t needed = (int64_t{bytes} + kFreeBlockSize - 1) / kFreeBlockSize;
    if (needed > freeBlocks_) return -1;
    while (firstFree_ < kFreeAreaBlocks && !space_.free[static_cast<size_t>(firstFree_)])
        ++firstFree_;
    int64_t run = 0;
    for (int i = firstFree_; i < kFreeAreaBlocks; ++i) {
        const int64_t first = kFreeAreaFirst + int64_t{i} * kFreeBlockSize;
        const bool avoided = first < avoidEnd && avoidFirst < first + kFreeBlockSize;
        run = space_.free[static_cast<size_t>(i)] && !avoided ? run + 1 : 0;
        if (run == needed) return static_cast<int32_t>(first - (needed - 1) * kFreeBlockSize);
    }
    return -1;
}

void FreeSpaceList::Changed(const RomImage& image, const ReferenceIndex& references, int64_t offset,
                            int64_t count, const std::vector<int32_t>& movedTargets) {
    const auto blockOf = [](int64_t fileOffset) {
        return static_cast<int>((fileOffset - kFreeAreaFirst) / kFreeBlockSize);
    };
    const int64_t from = std::max<int64_t>(offset, kFreeAreaFirst);
    const int64_t to = std::min<int64_t>(offset + count, kFreeAreaEnd);
    for (int64_t at = from; at < to;
         at = kFreeAreaFirst + (blockOf(at) + 1) * int64_t{kFreeBlockSize}) {
        const int block = blockOf(at);
        const int32_t first = kFreeAreaFirst + block * kFreeBlockSize;
        if (first + kFreeBlockSize > fileSize_) break;
        filler_[static_cast<size_t>(block)] = HoldsFiller(image, first);
        Recheck(references, block);
    }
    for (const int32_t target : movedTargets) {
        const int64_t at = int64_t{target} - kSnesToFileDelta;
        if (at >= kFreeAreaFirst && at < kFreeAreaEnd) Recheck(references, blockOf(at));
    }
}

}  // namespace qm
