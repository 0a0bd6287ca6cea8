/*
 * Finds the 256-byte blocks of the expanded area that still hold filler and that no reference
 * points into, and picks runs of them large enough for a text. FindFreeSpace works this out once
 * from a list of references, while FreeSpaceList keeps the same answer current across writes. The
 * list caches for each block whether its bytes are filler, and Recheck combines that flag with the
 * ReferenceIndex to decide whether the block is free. The index must therefore have taken in a
 * write before FreeSpaceList::Changed is told of it.
 */
#include "actions/fit/FreeSpace.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "rom/Positions.h"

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

// The free area's block that holds an address, or -1.
int64_t BlockOf(const ImageLayout& layout, SnesAddress address) {
    const std::optional<FileOffset> at = layout.ToFile(address);
    // Offsets 0x300200 to 0x3002FF give block 0 and 0x300300 gives block 1; the lower bound keeps
    // the division from rounding a smaller offset up to block 0.
    if (!at || at->value() < kFreeAreaFirst || at->value() >= kFreeAreaEnd) return -1;
    return (at->value() - kFreeAreaFirst) / kFreeBlockSize;
}

}  // namespace

int FreeSpace::FreeBlocks() const {
    return static_cast<int>(std::count(free.begin(), free.end(), true));
}

std::optional<FileOffset> FreeSpace::FirstRun(int32_t bytes, int64_t avoidFirst,
                                              int64_t avoidEnd) const {
    if (bytes <= 0) return std::nullopt;
    // Rounds up to whole blocks: 256 bytes need 1, 257 need 2.
    const int64_t needed = (int64_t{bytes} + kFreeBlockSize - 1) / kFreeBlockSize;
    int64_t run = 0;
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int64_t first = kFreeAreaFirst + int64_t{i} * kFreeBlockSize;
        // Two half-open ranges overlap when each starts before the other ends, so the default [0,
        // 0) rules out no block. An avoided block breaks a run just as a used one does.
        const bool avoided = first < avoidEnd && avoidFirst < first + kFreeBlockSize;
        run = free[static_cast<size_t>(i)] && !avoided ? run + 1 : 0;
        // Here first is the run's last block, so the result steps back to its start: with needed =
        // 3 and the run complete at block 7, it is block 5, at 0x300700.
        if (run == needed)
            return FileOffset(static_cast<int32_t>(first - (needed - 1) * kFreeBlockSize));
    }
    return std::nullopt;
}

FreeSpace FindFreeSpace(const RomImage& image, const std::vector<Reference>& references) {
    FreeSpace space;
    const long fileSize = image.Size();
    const ImageLayout layout{fileSize};
    std::vector<bool> pointedInto(kFreeAreaBlocks, false);
    for (const Reference& ref : references) {
        const int64_t target = BlockOf(layout, ref.target);
        if (target >= 0) pointedInto[static_cast<size_t>(target)] = true;
    }
    for (int i = 0; i < kFreeAreaBlocks; ++i) {
        const int32_t first = kFreeAreaFirst + i * kFreeBlockSize;
        // Blocks rise in offset, so once one does not fit whole, no later one does; those keep
        // their initial false.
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
        // Recheck reads this flag, so it has to be set first.
        filler_[static_cast<size_t>(i)] = HoldsFiller(image, first);
        Recheck(references, i);
    }
}

void FreeSpaceList::Recheck(const ReferenceIndex& references, int block) {
    const int32_t first = kFreeAreaFirst + block * kFreeBlockSize;
    // Only a block the file holds can hold the filler.
    const std::optional<SnesAddress> snes = filler_[static_cast<size_t>(block)]
                                                ? ImageLayout{fileSize_}.ToSnes(FileOffset(first))
                                                : std::nullopt;
    const bool free =
        snes && !references.AnyInto(snes->value(), int64_t{snes->value()} + kFreeBlockSize - 1);
    // vector<bool> hands out a proxy here, so assigning to kept writes into space_.free itself.
    auto kept = space_.free[static_cast<size_t>(block)];
    if (kept == free) return;
    kept = free;
    freeBlocks_ += free ? 1 : -1;
    // A freed block can only lower the mark. When the block at the mark is taken, the mark stays
    // behind until FirstRun moves it on.
    if (free) firstFree_ = std::min(firstFree_, block);
}

std::optional<FileOffset> FreeSpaceList::FirstRun(int32_t bytes, int64_t avoidFirst,
                                                  int64_t avoidEnd) const {
    if (bytes <= 0) return std::nullopt;
    const int64_t needed = (int64_t{bytes} + kFreeBlockSize - 1) / kFreeBlockSize;
    if (needed > freeBlocks_) return std::nullopt;
    while (firstFree_ < kFreeAreaBlocks && !space_.free[static_cast<size_t>(firstFree_)])
        ++firstFree_;
    int64_t run = 0;
    for (int i = firstFree_; i < kFreeAreaBlocks; ++i) {
        const int64_t first = kFreeAreaFirst + int64_t{i} * kFreeBlockSize;
        const bool avoided = first < avoidEnd && avoidFirst < first + kFreeBlockSize;
        run = space_.free[static_cast<size_t>(i)] && !avoided ? run + 1 : 0;
        if (run == needed)
            return FileOffset(static_cast<int32_t>(first - (needed - 1) * kFreeBlockSize));
    }
    return std::nullopt;
}

void FreeSpaceList::Changed(const RomImage& image, const ReferenceIndex& references, int64_t offset,
                            int64_t count, const std::vector<SnesAddress>& movedTargets) {
    const auto blockOf = [](int64_t fileOffset) {
        return static_cast<int>((fileOffset - kFreeAreaFirst) / kFreeBlockSize);
    };
    const int64_t from = std::max<int64_t>(offset, kFreeAreaFirst);
    const int64_t to = std::min<int64_t>(offset + count, kFreeAreaEnd);
    // Steps block by block even when the write starts inside one: 0x20 bytes at 0x3002F0 visit
    // block 0, then 0x300300 in block 1, and stop.
    for (int64_t at = from; at < to;
         at = kFreeAreaFirst + (blockOf(at) + 1) * int64_t{kFreeBlockSize}) {
        const int block = blockOf(at);
        const int32_t first = kFreeAreaFirst + block * kFreeBlockSize;
        if (first + kFreeBlockSize > fileSize_) break;
        filler_[static_cast<size_t>(block)] = HoldsFiller(image, first);
        Recheck(references, block);
    }
    // Repointing can free or take a block whose own bytes were not written; its cached filler flag
    // still holds, so Recheck alone is enough.
    const ImageLayout layout{fileSize_};
    for (const SnesAddress target : movedTargets) {
        const int64_t block = BlockOf(layout, target);
        if (block >= 0) Recheck(references, static_cast<int>(block));
    }
}

}  // namespace qm
