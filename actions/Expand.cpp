/*
 * Grows the image through ExpandRom and turns its return code into the message and caption to
 * show.
 */
#include "actions/Expand.h"

namespace qm {

const char* const kExpandedLine = "ROM expanded to 0x4001FF bytes.";
const char* const kAlreadyExpandedLine = "The ROM is already at least 0x4001FF bytes long.";

ExpandResult ExpandImage(RomImage& image) {
    ExpandResult result;
    std::string error;
    result.result = ExpandRom(image, kExpandedImageLimit, &error);
    switch (result.result) {
    case 1:
        result.message = std::string(kExpandedLine) + "\nHave a nice day!";
        result.caption = "ROM Expanded";
        break;
    case 0:
        result.message = kAlreadyExpandedLine;
        result.caption = "ROM Expanded";
        break;
    default:
        // Codes other than 1 and 0 are folded into -1, so callers have one failure value to test.
        result.result = -1;
        // Asked after the attempt, since a failed expansion can leave the image closed.
        result.imageLost = !image.IsOpen();
        result.message = "The ROM could not be expanded.\n" + error;
        if (result.imageLost) result.message += "\nOpen it again to go on working.";
        result.caption = "Expand ROM Failed";
        break;
    }
    return result;
}

}  // namespace qm
