#pragma once
// One image file per fuzzing process, on tmpfs when there is one, rewritten
// for every input: RomImage works on files, and reopening a file that lives
// in memory keeps an input to a few system calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rom/RomImage.h"

namespace qm::fuzz {

class ScratchImage {
public:
    ScratchImage();
    ~ScratchImage();
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;

    // Empties the file and sets its length; the bytes read as zeros.
    void Reset(int64_t length);
    // Puts bytes at an offset; pieces reaching past the length are cut.
    void Put(int64_t offset, const uint8_t* data, size_t count);
    // Reads back count bytes at offset (for checks after a write).
    std::string Read(int64_t offset, size_t count) const;
    int64_t Length() const;

    std::unique_ptr<RomImage> Open(RomImage::Access access = RomImage::Access::ReadWrite);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    int64_t length_ = 0;
};

// Stops the process with a message: libFuzzer reports it as a finding and
// keeps the input.
[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace qm::fuzz

#define FUZZ_CHECK(cond)                                          \
    do {                                                          \
        if (!(cond)) ::qm::fuzz::Fail(#cond, __FILE__, __LINE__); \
    } while (0)
