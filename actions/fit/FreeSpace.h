#pragma once
// Free space in the expanded area: the filler blocks that Expand ROM wrote
// and nothing has used or pointed into since.

#include <cstdint>
#include <optional>
#include <vector>

#include "actions/fit/References.h"
#include "rom/Positions.h"
#include "rom/RomImage.h"

namespace qm {

constexpr int32_t kFreeBlockSize = 256;
constexpr int32_t kFreeAreaFirst = 0x300200;
// The expanded listing lists no string from here on, so its block is never
// offered: text there would be out of the editor's reach.
constexpr int32_t kFreeAreaEnd = 0x400100;
constexpr int kFreeAreaBlocks = (kFreeAreaEnd - kFreeAreaFirst) / kFreeBlockSize;  // 4095

struct FreeSpace {
    // Block i (file offset kFreeAreaFirst + 256 i) is free: the file holds it
    // whole as 255 bytes of 0x00 and one 0x02, and no reference's target
    // lies inside it.
    std::vector<bool> free = std::vector<bool>(kFreeAreaBlocks, false);

    int FreeBlocks() const;
    // The first run of free blocks that holds bytes (at least 1), leaving out
    // every block that overlaps [avoidFirst, avoidEnd) of the file; none when
    // there is none.
    std::optional<FileOffset> FirstRun(int32_t bytes, int64_t avoidFirst = 0,
                                       int64_t avoidEnd = 0) const;
};

// references: what ScanReferences found in the same image.
FreeSpace FindFreeSpace(const RomImage& image, const std::vector<Reference>& references);

// FindFreeSpace kept as it would find it again while a run of relocations
// writes to the image and repoints references (kept in a ReferenceIndex).
class FreeSpaceList {
public:
    FreeSpaceList(const RomImage& image, const ReferenceIndex& references);

    const FreeSpace& Space() const { return space_; }
    // As FreeSpace::FirstRun, looking from the first free block on; a
    // request for more blocks than are free is refused at once.
    std::optional<FileOffset> FirstRun(int32_t bytes, int64_t avoidFirst = 0,
                                       int64_t avoidEnd = 0) const;

    // The count bytes at offset were written, and the references' targets
    // moved (TakeMovedTargets) are those given.
    void Changed(const RomImage& image, const ReferenceIndex& references, int64_t offset,
                 int64_t count, const std::vector<SnesAddress>& movedTargets);

private:
    void Recheck(const ReferenceIndex& references, int block);

    long fileSize_ = 0;
    FreeSpace space_;
    std::vector<bool> filler_ = std::vector<bool>(kFreeAreaBlocks, false);
    int freeBlocks_ = 0;
    mutable int firstFree_ = 0;  // no block before it is free
};

}  // namespace qm
