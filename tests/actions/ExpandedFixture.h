#pragma once
// The hand-made image of Fixture.h grown to the expanded layout, and the
// bytes of the codes and addresses that reach strings in it.

#include <cstdint>
#include <vector>

#include "Fixture.h"

namespace qm::test {

constexpr int32_t kArea = 0x300200;      // the expanded area's first block
constexpr int32_t kAreaSnes = 0xF00000;  // the same as an SNES address
constexpr int64_t kExpandedSize = 0x400200;

inline int32_t Block(int i) { return kArea + 256 * i; }

// Zeros up to the expanded area, then its filler as Expand ROM writes it.
inline void Expand(Fixture& f) {
    f.bytes.resize(kArea, 0);
    f.bytes.resize(kExpandedSize, 0);
    for (int64_t at = kArea + 255; at < kExpandedSize; at += 256) f.bytes[at] = 0x02;
}

inline std::vector<uint8_t> Le32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// A code byte (and sub-code), the arguments before its address, the address.
inline std::vector<uint8_t> Jump(const std::vector<uint8_t>& code, int32_t address) {
    return Cat(code, Le32(address));
}

}  // namespace qm::test
