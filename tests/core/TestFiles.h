#pragma once
// Small helpers for the core tests: a temporary folder, files of given bytes,
// hexadecimal byte lists and log lines.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/TempFiles.h"
#include "rom/RomImage.h"

namespace qm::test {

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        if (i) text += ' ';
        text += digits;
    }
    return text;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

inline int64_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// A file of size bytes of fill, with the given bytes written at offsets.
struct Patch {
    int64_t offset;
    std::vector<uint8_t> bytes;
};
inline std::vector<uint8_t> MakeImage(size_t size, uint8_t fill = 0,
                                      const std::vector<Patch>& patches = {}) {
    std::vector<uint8_t> image(size, fill);
    for (const Patch& p : patches) {
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            if (p.offset + static_cast<int64_t>(i) < static_cast<int64_t>(size)) {
                image[p.offset + i] = p.bytes[i];
            }
        }
    }
    return image;
}

// Writes bytes to a file in dir and opens it as an image.
}  // namespace qm::test
