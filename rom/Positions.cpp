#include "rom/Positions.h"

namespace qm {

// In unsigned arithmetic, so that values far outside the banks wrap.
int32_t SnesToFileOffset(int32_t snes) {
    return static_cast<int32_t>(static_cast<uint32_t>(snes) -
                                static_cast<uint32_t>(kSnesToFileDelta));
}

int32_t FileOffsetToSnes(int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(offset) +
                                static_cast<uint32_t>(kSnesToFileDelta));
}

bool InValidTextRange(int32_t offset) {
    return offset >= kTextRangeFirst && offset <= kTextRangeLast;
}

std::optional<FileOffset> ImageLayout::ToFile(SnesAddress address) const {
    // In 64 bits, so that no 32-bit value wraps into the banks.
    const int64_t data = int64_t{address.value()} - kHiRomFirstAddress;
    if (data < 0 || data >= kHiRomMaxData) return std::nullopt;
    const int64_t at = data + HeaderSize();
    if (at >= fileSize) return std::nullopt;
    return FileOffset(static_cast<int32_t>(at));
}

std::optional<SnesAddress> ImageLayout::ToSnes(FileOffset offset) const {
    if (offset.value() >= fileSize) return std::nullopt;
    const int64_t data = int64_t{offset.value()} - HeaderSize();
    if (data < 0 || data >= kHiRomMaxData) return std::nullopt;
    return SnesAddress(static_cast<int32_t>(data + kHiRomFirstAddress));
}

}  // namespace qm
