/*
 * Creates and applies BPS and IPS patches on images held in memory, and reads such images from
 * disk. The format is named by the caller when creating, but told from the patch's first bytes
 * when applying. A patch may describe the image with or without its copier header; Described picks
 * that part for both directions, and ApplyPatch puts a header it left out back in front of the
 * result. ReadPatchImage pads a headerless file, so that the same stripping works on it.
 */
#include "actions/patch/Patch.h"

#include <cctype>
#include <cstring>

#include "actions/edit/AddHeader.h"
#include "actions/patch/FileBytes.h"
#include "actions/patch/PatchFormats.h"
#include "rom/RomImage.h"

namespace qm {

const char* const kPatchErrorCaption = "Patch Error";

const char* PatchFormatName(PatchFormat format) {
    return format == PatchFormat::Bps ? "bps" : "ips";
}

// Accepts either case; on an unknown name format is left unset, so the result must be checked
// first.
bool ParsePatchFormat(const std::string& name, PatchFormat* format) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "bps")
        *format = PatchFormat::Bps;
    else if (lower == "ips")
        *format = PatchFormat::Ips;
    else
        return false;
    return true;
}

bool DetectPatchFormat(const std::vector<uint8_t>& patch, PatchFormat* format) {
    auto startsWith = [&](const char* magic) {
        const size_t n = std::strlen(magic);
        // The size is tested first, so a patch shorter than the magic is never read past its end.
        return patch.size() >= n && std::memcmp(patch.data(), magic, n) == 0;
    };
    if (startsWith("BPS1"))
        *format = PatchFormat::Bps;
    else if (startsWith("PATCH"))
        *format = PatchFormat::Ips;
    else
        return false;
    return true;
}

namespace {

PatchResult Refuse(const std::string& message) {
    PatchResult result;
    result.message = message;
    result.caption = kPatchErrorCaption;
    return result;
}

// The part of an image a patch describes.
ByteView Described(const std::vector<uint8_t>& image, CopierHeader header) {
    // Without a header, the image must hold at least kHeaderSize bytes, or the subtraction wraps
    // to a huge size; callers check this first. The view borrows from image, which must outlive
    // it.
    if (header == CopierHeader::With) return ViewOf(image);
    return {image.data() + kHeaderSize, image.size() - kHeaderSize};
}

std::string Bytes(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

PatchResult CreatePatch(const std::vector<uint8_t>& original, const std::vector<uint8_t>& modified,
                        PatchFormat format, CopierHeader header) {
    // Walks pointers, not copies, so the address can tell below which image is too short.
    for (const std::vector<uint8_t>* image : {&original, &modified}) {
        if (image->size() > static_cast<size_t>(kMaxWholeFileBytes))
            return Refuse("An image of " + Bytes(image->size()) +
                          " is more than this program handles.");
        if (header == CopierHeader::Without && image->size() < static_cast<size_t>(kHeaderSize))
            return Refuse(std::string(image == &original ? "The original" : "The modified") +
                          " image is shorter than its 512-byte copier header.");
    }
    const ByteView source = Described(original, header);
    const ByteView target = Described(modified, header);
    PatchResult result;
    if (format == PatchFormat::Bps) {
        result.bytes = CreateBps(source, target);
    } else {
        Valued<std::vector<uint8_t>> ips = CreateIps(source, target);
        // CreateIps can fail, unlike CreateBps, which hands back its bytes directly.
        if (!ips.ok) return Refuse(ips.message);
        result.bytes = std::move(ips.value);
    }
    result.ok = true;
    result.message = "The patch is " + Bytes(result.bytes.size()) + ".";
    result.caption = "Patch Created";
    return result;
}

PatchResult ApplyPatch(const std::vector<uint8_t>& image, const std::vector<uint8_t>& patch,
                       CopierHeader header) {
    PatchFormat format;
    if (!DetectPatchFormat(patch, &format))
        return Refuse("This is neither a BPS nor an IPS patch.");
    // Only says that a header would fit, not that there is one.
    const bool hasHeader = image.size() >= static_cast<size_t>(kHeaderSize);
    if (header == CopierHeader::Without && !hasHeader && format == PatchFormat::Ips)
        return Refuse("The image is shorter than its 512-byte copier header.");

    PatchResult result;
    CopierHeader used = header;
    if (format == PatchFormat::Ips) {
        Valued<std::vector<uint8_t>> made = ApplyIps(Described(image, used), ViewOf(patch));
        if (!made.ok) return Refuse(made.message);
        result.bytes = std::move(made.value);
    } else {
        // The way asked for first; then, for a patch made for the other
        // kind of image, the other way.
        const CopierHeader other =
            header == CopierHeader::With ? CopierHeader::Without : CopierHeader::With;
        std::vector<CopierHeader> ways;
        // The order matters, as the caller's choice is tried first. An image too short for a
        // header leaves just the whole image: 300 bytes with Without asked for gives the single
        // way With.
        for (CopierHeader way : {header, other})
            if (way == CopierHeader::With || hasHeader) ways.push_back(way);
        bool ok = false;
        std::string firstError;
        for (size_t i = 0; i < ways.size() && !ok; ++i) {
            BpsResult made = ApplyBps(Described(image, ways[i]), ViewOf(patch));
            ok = made.ok;
            if (ok) {
                used = ways[i];
                result.bytes = std::move(made.value);
            } else if (i == 0) {
                // The first attempt's message is the one reported, because it concerns the way the
                // caller asked for.
                firstError = made.message;
                if (ways[i] == CopierHeader::Without && made.failure == BpsFailure::WrongSource)
                    firstError += " That is the image without its 512-byte copier header.";
            }
            // Another way helps only when the patch was made for different source bytes; other
            // failures end the search at once.
            if (made.failure != BpsFailure::WrongSource) break;
        }
        if (!ok) return Refuse(firstError);
    }
    // Tests used and not header, since a BPS patch may have fitted the other way. For an image of
    // 1536 bytes the patch saw the last 1024, and the first 512 return unchanged.
    if (used == CopierHeader::Without)
        result.bytes.insert(result.bytes.begin(), image.begin(), image.begin() + kHeaderSize);
    result.ok = true;
    result.message = "The patched image is " + Bytes(result.bytes.size()) + ".";
    result.caption = "Patch Applied";
    return result;
}

PatchImage ReadPatchImage(const std::string& path, CopierHeader header) {
    PatchImage image;
    Valued<std::vector<uint8_t>> read = ReadFileBytes(path);
    if (!read.ok) {
        image.message = read.message + ".";
        return image;
    }
    image.ok = true;
    image.value = std::move(read.value);
    if (header == CopierHeader::Without && LooksLikeHeaderlessEarthBound(path)) {
        // The zeros stand where the header would be, so Without strips them and not real data: a
        // file of 3145728 bytes becomes 3146240. The padded flag tells the caller that these bytes
        // are not from the file.
        image.value.insert(image.value.begin(), kHeaderSize, 0);
        image.padded = true;
    }
    return image;
}

}  // namespace qm
