#pragma once
// SNES addresses and file offsets as types of their own, so that one is never
// passed for the other, and the one checked conversion between them.

#include <cstdint>
#include <optional>

namespace qm {

// A position of one kind: explicit from and to its number, compared only
// with positions of the same kind. Kind is a tag that tells the kinds apart.
template <typename Kind>
class Position {
public:
    constexpr Position() = default;
    constexpr explicit Position(int32_t value) : value_(value) {}
    constexpr int32_t value() const { return value_; }

    friend constexpr bool operator==(Position a, Position b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(Position a, Position b) { return a.value_ != b.value_; }
    friend constexpr bool operator<(Position a, Position b) { return a.value_ < b.value_; }
    friend constexpr bool operator<=(Position a, Position b) { return a.value_ <= b.value_; }
    friend constexpr bool operator>(Position a, Position b) { return a.value_ > b.value_; }
    friend constexpr bool operator>=(Position a, Position b) { return a.value_ >= b.value_; }

private:
    int32_t value_ = 0;
};

// A 24-bit SNES address as the game's pointers hold it ($C00000 and up);
// any 32-bit value, since a pointer read from the image may be anything.
using SnesAddress = Position<struct SnesAddressKind>;
// A byte's place in the image file, from its first byte (the copier header's).
using FileOffset = Position<struct FileOffsetKind>;

constexpr int32_t kHeaderSize = 0x200;  // the copier header
// HiROM: banks $C0 to $FF hold the cartridge data in order, 64 KiB each.
constexpr int32_t kHiRomFirstAddress = 0xC00000;
constexpr int64_t kHiRomBankSize = 0x10000;
// 4 MB: banks $C0 to $FF.
constexpr int64_t kHiRomMaxData = 0x400000;
constexpr int32_t kSnesToFileDelta = kHiRomFirstAddress - kHeaderSize;  // 0xBFFE00
// Valid text range, both ends inclusive ($C51B12 to $FFFFFF).
constexpr int32_t kTextRangeFirst = 0x51D12;
constexpr int32_t kTextRangeLast = 0x4001FF;
// Last file offset of a 4 MB image with its header; the target of ExpandRom.
constexpr uint32_t kExpandedImageLimit = 0x4001FF;

// Whether an image of this many bytes counts as expanded to the 4 MB layout:
// at least kExpandedImageLimit bytes, as Expand ROM leaves it.
constexpr bool IsExpanded(int64_t fileSize) { return fileSize >= int64_t{kExpandedImageLimit}; }

// The fixed mapping of an image with its header, applied to any value
// without a check (values outside the banks wrap like 32-bit ints).
int32_t SnesToFileOffset(int32_t snes);
int32_t FileOffsetToSnes(int32_t offset);
bool InValidTextRange(int32_t offset);
// The same for an address, giving the raw offset a read or a decode takes.
inline int32_t SnesToFileOffset(SnesAddress snes) { return SnesToFileOffset(snes.value()); }

// Where the cartridge's banks lie in one image file: behind a copier header
// or not, for as many bytes as the file holds (3 MB maps banks $C0 to $EF,
// an expanded 4 MB all of $C0 to $FF).
struct ImageLayout {
    int64_t fileSize = 0;
    bool copierHeader = true;

    int32_t HeaderSize() const { return copierHeader ? kHeaderSize : 0; }
    // The file offset of an address, or none when the layout maps no bank
    // there or the file ends before it.
    [[nodiscard]] std::optional<FileOffset> ToFile(SnesAddress address) const;
    // The address of a file offset, or none for a byte of the copier header,
    // past the 4 MB the banks map, or past the end of the file.
    [[nodiscard]] std::optional<SnesAddress> ToSnes(FileOffset offset) const;
};

}  // namespace qm
