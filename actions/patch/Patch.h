#pragma once
// Create Patch and Apply Patch as logic on whole images in memory: a patch
// to share a hack as the difference from the original, and a patched copy
// made from an image and a patch. The caller reads and writes the files.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"

namespace qm {

enum class PatchFormat { Bps, Ips };

const char* PatchFormatName(PatchFormat format);  // "bps", "ips"
// "bps" or "ips" in any case; false for anything else.
[[nodiscard]] bool ParsePatchFormat(const std::string& name, PatchFormat* format);
// By the magic at its start: "BPS1" or "PATCH". False when it is neither.
[[nodiscard]] bool DetectPatchFormat(const std::vector<uint8_t>& patch, PatchFormat* format);

// Whether the patch describes the images with their 512-byte copier header.
// Patch users apply patches to images of either kind, so by default the
// header is left out of the patch and kept as it is by applying.
enum class CopierHeader { Without, With };

extern const char* const kPatchErrorCaption;  // "Patch Error"

struct [[nodiscard]] PatchResult : Result {
    // message: the refusal, or what was made
    std::vector<uint8_t> bytes;  // the patch, or the patched image; empty unless ok
};

// A patch that makes modified of original. IPS refuses images past 16 MiB.
PatchResult CreatePatch(const std::vector<uint8_t>& original, const std::vector<uint8_t>& modified,
                        PatchFormat format, CopierHeader header = CopierHeader::Without);

// The image the patch makes of image, in either format. Without the header,
// the image's first 512 bytes are left out of what the patch is applied to
// and put back in front of the result. A BPS patch checks its source: one
// made for the image with its header (or without, when header is With) is
// applied that way instead. The patch's own, the source's and the result's
// checksums must all match.
PatchResult ApplyPatch(const std::vector<uint8_t>& image, const std::vector<uint8_t>& patch,
                       CopierHeader header = CopierHeader::Without);

// An image of a patch read from its file. A clean image is often kept
// without the copier header; without CopierHeader::With such an image gets an
// empty header in front, so that the patch describes it as it describes one
// with a header.
struct [[nodiscard]] PatchImage : Valued<std::vector<uint8_t>> {
    bool padded = false;  // the empty header was put in front
};
PatchImage ReadPatchImage(const std::string& path, CopierHeader header);

}  // namespace qm
