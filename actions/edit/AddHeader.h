#pragma once
// An image without the 512-byte copier header is refused; these find such an
// image of EarthBound and write a copy of it with the header in front.

#include <string>
#include <vector>

#include "rom/Result.h"

namespace qm {

// "This looks like an EarthBound image without the 512-byte copier header.
// Save a copy with the header added, and open it?"
extern const char* const kHeaderlessQuestion;

// True when path is a regular file with EarthBound's title where an image
// without the header holds it (0xFFC0) and no recognised title at 0x101C0.
bool LooksLikeHeaderlessEarthBound(const std::string& path);

struct AddHeaderRequest {
    std::string in;                 // the image without its header
    std::string out;                // the copy to write
    bool replaceExisting = false;   // false: an existing out is refused
    std::vector<std::string> keep;  // files out must not be (the image open in the window)
};

struct [[nodiscard]] AddHeaderResult : Result {
    // message: why nothing was written
};

// Writes the header (the size in 8 KB blocks, then zeros) and every byte of
// in to out. Refuses an out that is in itself (through any path or link) or
// one of keep, and an in that does not look like a headerless EarthBound
// image. A failed write leaves no out behind and an existing out as it was.
AddHeaderResult AddCopierHeader(const AddHeaderRequest& request);

}  // namespace qm
