#pragma once
// Expand ROM as logic: grow the image to the 4 MB layout.

#include <string>

#include "rom/RomImage.h"

namespace qm {

extern const char* const kExpandedLine;         // "ROM expanded to 0x4001FF bytes."
extern const char* const kAlreadyExpandedLine;  // the image was long enough already

struct ExpandResult {
    int result = 0;       // ExpandRom's: 1 grew, 0 already long enough, -1 failed
    std::string message;  // "ROM expanded to 0x4001FF bytes.\nHave a nice day!", or the failure
    std::string caption;  // "ROM Expanded"
    bool imageLost = false;  // the image could not be reopened and is closed
};

ExpandResult ExpandImage(RomImage& image);

}  // namespace qm
