#pragma once
// The two patch formats on bare byte buffers: BPS (with its CRC32 checks)
// and IPS. Header handling and format detection are in Patch.h.

#include <cstdint>
#include <string>
#include <vector>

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

// The target the patch makes of source. Checks the patch's own checksum,
// then the source's size and checksum, then the target's. On failure
// *target is empty, *error says why and *failure (when given) which check.
bool ApplyBps(ByteView source, ByteView patch, std::vector<uint8_t>* target, std::string* error,
              BpsFailure* failure = nullptr);

// --- IPS ---

// Offsets are three bytes: the images an IPS patch can describe.
constexpr size_t kIpsImageLimit = 0x1000000;
// A record at this offset reads as the "EOF" that ends the patch.
constexpr uint32_t kIpsEofOffset = 0x454F46;
constexpr size_t kIpsRecordLimit = 0xFFFF;

// False with *error when either image is past 16 MiB.
bool CreateIps(ByteView source, ByteView target, std::vector<uint8_t>* patch, std::string* error);

// False with *error when the patch is malformed; *target is then empty.
bool ApplyIps(ByteView source, ByteView patch, std::vector<uint8_t>* target, std::string* error);

}  // namespace qm
