#pragma once
// Bytes as two upper-case hexadecimal digits, the way groups, logs and raw
// dumps show them: the program's one table of digits.

#include <cstdint>
#include <string>

namespace qm {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline char HexDigit(unsigned value) { return kHexDigits[value & 15]; }

// Writes the byte's two digits at out and returns the position after them.
inline char* PutHex(char* out, uint8_t byte) {
    out[0] = HexDigit(byte >> 4);
    out[1] = HexDigit(byte);
    return out + 2;
}

// value as "0x" and at least digits upper-case digits, as the header's
// fields are shown ("0x0C", "0x1A2B").
inline std::string HexNumber(unsigned value, int digits) {
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4)
        if (shift < 4 * digits || value >> shift) text += HexDigit(value >> shift);
    return "0x" + text;
}

}  // namespace qm
