#pragma once
// Writes to the image that stand or fall together: a WriteCapture keeps
// the bytes they cover, and rolling back puts them all back.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/history/Journal.h"
#include "actions/history/WriteHistory.h"
#include "rom/RomImage.h"

namespace qm {

class WriteTransaction {
public:
    explicit WriteTransaction(RomImage& image)
        : image_(image), journal_(image), own_(image), capture_(own_) {}
    // Writes through a capture of the caller's, one that may watch the image
    // for other writes too, so that each write is kept once.
    WriteTransaction(RomImage& image, WriteCapture& capture)
        : image_(image), journal_(image), own_(image), capture_(capture) {}
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Writes through RomImage::Write, which takes back a write that failed
    // partway. Refuses bytes past the end of the file, which could not be
    // put back. Nothing of a write that failed stays.
    Result Write(int64_t offset, const std::vector<uint8_t>& bytes);

    // Puts back every byte written so far (with a caller's capture, every
    // byte it kept). Every write is tried even when one fails; the failure
    // names the first that failed.
    Result RollBack();

    size_t writes() const { return writes_; }

    // The bytes the ranges hold now go to the image's journal before any
    // write; not ok (write nothing) when they cannot.
    Result Cover(const std::vector<ByteRange>& ranges) { return journal_.Cover(ranges); }

private:
    RomImage& image_;
    JournaledWrite journal_;  // joins the write this one is part of
    WriteCapture own_;        // unused when the caller gives a capture
    WriteCapture& capture_;
    size_t writes_ = 0;
};

}  // namespace qm
