#pragma once
// Files the program writes beside the image (the dump, and any export, patch
// or backup) are never the open image itself, whatever path or link names
// it; these tell. rom/FileWriter.h writes them.

#include <string>

#include "rom/RomImage.h"

namespace qm {

struct [[nodiscard]] SameFileResult {
    bool same = false;
    std::string message;  // set when same: the refusal, ending "Nothing was written."
};

// Whether path names the open image: the same device and inode, through any
// path, link or hard link. A path that does not exist is not the image.
SameFileResult IsTheOpenImage(const RomImage& image, const std::string& path);
// The same for a descriptor already open (standard output); name is what the
// message calls it.
SameFileResult IsTheOpenImage(const RomImage& image, int fd, const std::string& name);
// Whether two paths name one file (device and inode); false when either
// does not exist.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace qm
