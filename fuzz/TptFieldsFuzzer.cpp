// The entry editor's fields: the pointer text parsed as strtoul in base 16
// parses it, the checks in their order (a pointer is up to six hexadecimal
// digits within the listed range), and "%X" read back.
//
// Input: the pointer, sprite and movement texts, separated by newlines; the
// first four bytes also make a pointer to format and parse back.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScratchImage.h"
#include "actions/edit/TptEdit.h"

namespace {

// A canonical decimal text of a number in 0..high, or -1.
long Canonical(const std::string& text, long high) {
    if (text.empty() || text.size() > 4) return -1;
    if (text.size() > 1 && text[0] == '0') return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v <= high ? v : -2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qm;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string fields[3];
    size_t at = 0;
    for (int i = 0; i < 3 && at <= input.size(); ++i) {
        const size_t nl = input.find('\n', at);
        fields[i] = input.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? input.size() + 1 : nl + 1;
    }
    const std::string& pointer = fields[0];

    // Short texts cannot overflow 32 bits, so strtoul is the exact reference.
    if (pointer.size() <= 8) {
        FUZZ_CHECK(ParseTptPointer(pointer) ==
                   static_cast<uint32_t>(std::strtoul(pointer.c_str(), nullptr, 16)));
    } else {
        (void)ParseTptPointer(pointer);
    }

    if (size >= 4) {
        uint32_t p;
        std::memcpy(&p, data, 4);
        const std::string shown = FormatTptPointer(SnesAddress(static_cast<int32_t>(p)));
        char expected[16];
        std::snprintf(expected, sizeof expected, "%X", p);
        FUZZ_CHECK(shown == expected);
        FUZZ_CHECK(ParseTptPointer(shown) == p);
    }

    const TptValidation v = ValidateTptFields(fields[0], fields[1], fields[2]);
    FUZZ_CHECK(v.message.empty() == (v.failed == TptField::None));
    if (pointer.size() > static_cast<size_t>(kTptPointerMaxChars)) {
        FUZZ_CHECK(v.failed == TptField::Pointer);
        return 0;
    }
    // Up to six hexadecimal digits and nothing else, within the listed range.
    bool digitsOnly = !pointer.empty();
    for (char c : pointer) digitsOnly = digitsOnly && std::isxdigit(static_cast<unsigned char>(c));
    const bool listed = digitsOnly && ParseTptPointer(pointer) >= kTptPointerFirst &&
                        ParseTptPointer(pointer) <= kTptPointerLast;
    FUZZ_CHECK((v.failed == TptField::Pointer) == !listed);
    if (!listed) return 0;
    FUZZ_CHECK(v.pointer == ParseTptPointer(pointer));
    const long sprite = Canonical(fields[1], kTptSpriteMax);
    const long movement = Canonical(fields[2], kTptMovementMax);
    if (sprite == -2) FUZZ_CHECK(v.failed == TptField::Sprite);
    if (sprite >= 0 && movement == -2) FUZZ_CHECK(v.failed == TptField::Movement);
    if (sprite >= 0 && movement >= 0) {
        FUZZ_CHECK(v.failed == TptField::None && v.sprite == sprite && v.movement == movement);
    }
    if (v.failed == TptField::None) {
        FUZZ_CHECK(v.sprite >= 0 && v.sprite <= kTptSpriteMax);
        FUZZ_CHECK(v.movement >= 0 && v.movement <= kTptMovementMax);
    }
    return 0;
}
