#pragma once
// Expand ROM as logic: grow the image to the 4 MB layout.

#include <string>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {

extern const char* const kExpandedLine;         // "ROM expanded to 0x4001FF bytes."
extern const char* const kAlreadyExpandedLine;  // the image was long enough already

// message: "ROM expanded to 0x4001FF bytes.\nHave a nice day!", or the
// failure; caption: "ROM Expanded".
struct [[nodiscard]] ExpandResult : Result {
    enum class Kind { Expanded, AlreadyExpanded, Failed };
    Kind kind = Kind::Failed;
    bool imageLost = false;  // the image could not be reopened and is closed
};

ExpandResult ExpandImage(RomImage& image);

}  // namespace qm
