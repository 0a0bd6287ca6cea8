/*
 * Grows the image through ExpandRom and turns the outcome into a flag, a kind and the words to
 * show.
 */
#include "actions/edit/Expand.h"

namespace qm {

const char* const kExpandedLine = "ROM expanded to 0x4001FF bytes.";
const char* const kAlreadyExpandedLine = "The ROM is already at least 0x4001FF bytes long.";

ExpandResult ExpandImage(RomImage& image) {
    ExpandResult result;
    const ExpandRomResult grown = ExpandRom(image, kExpandedImageLimit);
    if (!grown.ok) {
        result.kind = ExpandResult::Kind::Failed;
        // A failed expansion can leave the image closed, so the message then also asks for it to
        // be opened again.
        result.imageLost = !image.IsOpen();
        result.message = "The ROM could not be expanded.\n" + grown.message;
        if (result.imageLost) result.message += "\nOpen it again to go on working.";
        result.caption = "Expand ROM Failed";
        return result;
    }
    result.ok = true;
    // An image that was long enough already still counts as ok, with the same caption; kind and
    // message tell the two apart.
    result.kind = grown.grew ? ExpandResult::Kind::Expanded : ExpandResult::Kind::AlreadyExpanded;
    result.message =
        grown.grew ? std::string(kExpandedLine) + "\nHave a nice day!" : kAlreadyExpandedLine;
    result.caption = "ROM Expanded";
    return result;
}

}  // namespace qm
