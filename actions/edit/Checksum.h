#pragma once
// The SNES internal header's ROM size byte, checksum and complement: what
// they hold, what they should hold for the image, and fixing them.

#include <cstdint>
#include <string>

#include "actions/history/WriteHistory.h"
#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

// Offsets in the image without its copier header: the HiROM header sits at
// SNES $FFC0, its title first.
constexpr int64_t kRomSizeByteOffset = 0xFFD7;
constexpr int64_t kComplementOffset = 0xFFDC;  // little-endian, then the checksum
constexpr int64_t kChecksumOffset = 0xFFDE;
// An image must reach past the checksum to have the header at all.
constexpr int64_t kMinChecksumImage = 0x10000;

extern const char* const kChecksumCaption;  // "Checksum"

// log2 of the size in KB, rounded up.
uint8_t RomSizeByte(int64_t size);

// The 16-bit sum of the image as the SNES sees it. A size that is not a
// power of two is summed as its largest power-of-two part, then the rest
// mirrored up to that size again. The four checksum and complement bytes
// count as a valid pair would hold them (0x1FE between them), so the sum
// does not depend on what they hold. size must be at least kMinChecksumImage.
uint16_t SnesChecksum(const uint8_t* image, size_t size);

struct HeaderFields {
    uint8_t romSize = 0;
    uint16_t checksum = 0;
    uint16_t complement = 0;
};
bool operator==(const HeaderFields& a, const HeaderFields& b);

struct [[nodiscard]] ChecksumResult : Result {
    // ok: the image could be read and has a header
    // message: the fields as stored and expected, or the failure
    bool matches = false;  // stored == expected
    HeaderFields stored;
    HeaderFields expected;  // the checksum counts the expected size byte
};

// Reads the image from headerSize on (the copier header is not summed).
ChecksumResult CheckChecksum(const RomImage& image, int64_t headerSize = kHeaderSize);

struct [[nodiscard]] ChecksumFixResult : Result {
    // ok: the fields now match (written, or matched already)
    bool written = false;  // something was written; step holds it
    ChecksumResult check;  // as it was before the fix
    WriteStep step;        // the bytes before and after, labelled "Fix Checksum"
};

// Writes the expected size byte, complement and checksum. With a history the
// step is recorded there too; a failed write leaves the image as it was.
ChecksumFixResult FixChecksum(RomImage& image, WriteHistory* history = nullptr,
                              int64_t headerSize = kHeaderSize);

}  // namespace qm
