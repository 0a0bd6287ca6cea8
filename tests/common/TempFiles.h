#pragma once
// Helpers every core-side test suite shares: a temporary folder, files of
// given bytes and hexadecimal byte lists.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rom/RomImage.h"

namespace qm::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qmtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// "78 99 02" -> {0x78, 0x99, 0x02}
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The file's bytes; a file that cannot be read fails the test, so a missing
// fixture never passes as an empty one.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A new file of size zero bytes that takes no room on disk (a huge image,
// a file over a limit); false when it cannot be made.
inline bool WriteSparseFile(const std::string& path, int64_t size) {
    if (!WriteBytes(path, {})) return false;
    std::error_code ec;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), ec);
    return !ec;
}

// RomImage::Open for a test that names the failure itself: null, and *error
// set when given, when the image cannot be opened.
inline std::unique_ptr<RomImage> OpenImage(const std::string& path, RomImage::Access access,
                                           std::string* error) {
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path, access);
    if (!opened.ok && error) *error = opened.message;
    return std::move(opened.value);
}

// A write's result for a test that looks at the message itself: whether it
// was made, and *error set to the message of one that failed.
inline bool Wrote(const Result& written, std::string* error) {
    if (!written.ok && error) *error = written.message;
    return written.ok;
}

// The bytes written to a file in dir, opened as an image; a file that cannot
// be written or opened fails the test.
inline std::unique_ptr<RomImage> OpenBytes(const TempDir& dir, const std::vector<uint8_t>& bytes,
                                           const std::string& name = "image.smc",
                                           RomImage::Access access = RomImage::Access::ReadWrite) {
    const std::string path = dir.File(name);
    if (!WriteBytes(path, bytes)) {
        ADD_FAILURE() << "cannot write " << path;
        return nullptr;
    }
    Valued<std::unique_ptr<RomImage>> opened = RomImage::Open(path, access);
    if (!opened.ok) ADD_FAILURE() << opened.message;
    return std::move(opened.value);
}

}  // namespace qm::test
