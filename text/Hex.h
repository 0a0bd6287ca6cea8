#pragma once
// Bytes as two upper-case hexadecimal digits, the way groups, logs and raw
// dumps show them: the program's one table of digits.

#include <cstdint>

namespace qm {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline char HexDigit(unsigned value) { return kHexDigits[value & 15]; }

// Writes the byte's two digits at out and returns the position after them.
inline char* PutHex(char* out, uint8_t byte) {
    out[0] = HexDigit(byte >> 4);
    out[1] = HexDigit(byte);
    return out + 2;
}

}  // namespace qm
