#pragma once
// The two patch formats on bare byte buffers: BPS (with its CRC32 checks)
// and IPS. Header handling and format detection are in Patch.h.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"

namespace qm {

struct ByteView {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
inline ByteView ViewOf(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

// CRC32 as zip and BPS use it (zlib's).
uint32_t Crc32(ByteView bytes);

// --- BPS ---

enum class BpsFailure { None, Damaged, WrongSource, WrongTarget };

// Never fails: every source and target has a patch.
std::vector<uint8_t> CreateBps(ByteView source, ByteView target);

struct [[nodiscard]] BpsResult : Valued<std::vector<uint8_t>> {
    // value: the target; empty unless ok
    BpsFailure failure = BpsFailure::None;  // the check that failed
};

// The target the patch makes of source. Checks the patch's own checksum,
// then the source's size and checksum, then the target's.
BpsResult ApplyBps(ByteView source, ByteView patch);

// --- IPS ---

// Offsets are three bytes: the images an IPS patch can describe.
constexpr size_t kIpsImageLimit = 0x1000000;
// A record at this offset reads as the "EOF" that ends the patch.
constexpr uint32_t kIpsEofOffset = 0x454F46;
constexpr size_t kIpsRecordLimit = 0xFFFF;

// The patch; refused when either image is past 16 MiB.
[[nodiscard]] Valued<std::vector<uint8_t>> CreateIps(ByteView source, ByteView target);

// The target; refused when the patch is malformed (value is then empty).
[[nodiscard]] Valued<std::vector<uint8_t>> ApplyIps(ByteView source, ByteView patch);

}  // namespace qm
