#pragma once
// Writes to the image that stand or fall together: each write keeps the
// bytes it covers, and a rollback puts them all back, latest first.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/RomImage.h"

namespace qm {

class WriteTransaction {
public:
    explicit WriteTransaction(RomImage& image) : image_(image) {}
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Writes through RomImage::Write, which takes back a write that failed
    // partway. Refuses bytes past the end of the file, which could not be
    // put back. False with *error set; nothing of this write stays then.
    [[nodiscard]] bool Write(int64_t offset, const std::vector<uint8_t>& bytes, std::string* error);

    // Puts back every byte written so far. Every write is tried even when
    // one fails; false with *error naming the first that failed.
    [[nodiscard]] bool Rollback(std::string* error);

    size_t writes() const { return kept_.size(); }

private:
    struct Kept {
        int64_t offset;
        std::vector<uint8_t> bytes;  // what the image held before
    };
    RomImage& image_;
    std::vector<Kept> kept_;
};

}  // namespace qm
