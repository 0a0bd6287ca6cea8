#pragma once
// A string's items without its text: where each code with a jump address
// lies and what address it holds, and the string's size as DecodeString
// counts it. For the scans that read every string of the image.

#include <cstdint>
#include <functional>

#include "rom/RomImage.h"

namespace qm {

// A code with a jump address (its control-code row names the argument).
struct AddressCode {
    int32_t offset = 0;         // file offset of the code byte
    int32_t addressOffset = 0;  // file offset of its four address bytes
    int32_t address = 0;        // the SNES address they hold
    uint8_t bytes[8] = {};      // the code byte and its n bytes
    int length = 0;             // 1 + n
};

// Walks the string at a file offset item by item, with DecodeString's stop
// rules, and returns its size. onCode, when given, sees every code with a
// jump address, in order, also one whose bytes run past the end of the
// file (they read as 0xFF there); it may read the image itself.
int32_t WalkString(const RomImage& image, int32_t offset,
                   const std::function<void(const AddressCode&)>* onCode = nullptr);

}  // namespace qm
