#pragma once
// Deterministic synthetic ROM images for tests, benchmarks and the demo.
// No game data: titles, words and strings are generated from a seed.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::build {

struct ImageOptions {
    std::string title = "EARTH BOUND (J)";  // 15 bytes at 0x101C0 (shorter: rest 0x00, longer: cut)
    uint32_t seed = 1;
    bool withHeader = true;  // false: no 512-byte copier header (refused)
    bool expanded = false;   // 0x400200 bytes, the expanded area as ExpandRom leaves it
    int64_t stressStrings =
        0;                    // > 0: expanded, and its area starts with this many one-byte strings
    int64_t truncateTo = -1;  // >= 0: cut the image to this many bytes
    int64_t padTo = -1;       // >= 0: grow (with 0xFF) or cut to this many bytes
    bool sharedString = false;  // the first two listed records point at one string
    // The font table, five fonts and the window table (off by default: the
    // tests that digest whole images keep their bytes); wideMainFont: the
    // main font holds 128 glyphs, at $E20000, away from its widths.
    bool fonts = false;
    bool wideMainFont = false;
};

constexpr int64_t kBaseImageSize = 0x300200;      // 3 MB and the header
constexpr int64_t kExpandedImageSize = 0x400200;  // 4 MB and the header
constexpr int64_t kExpandedAreaFirst = 0x300200;
constexpr int64_t kMaxStressStrings = kExpandedImageSize - kExpandedAreaFirst;
constexpr int64_t kMaxImageBytes = 64 * 1024 * 1024;  // limit for truncateTo and padTo

// One string the builder put into a raw text range.
struct PlacedString {
    int32_t offset;  // file offset of its first byte (with the header)
    int32_t size;    // bytes up to and including its END OF STRING
    int range;       // 0..10, in listing order
};

// What the builder put where, for tests that check a listing against it.
// Offsets are those of the image with its header and are not changed by
// truncateTo, padTo or withHeader.
struct ImageFacts {
    std::vector<int32_t> tptPointers;     // all 1406 record pointers, in record order
    std::vector<int32_t> listedPointers;  // those in the valid text range, in order
    std::vector<std::string>
        words;  // dictionary entries 1..767 as decoded text: words[k] is entry k + 1
    std::vector<PlacedString>
        rawStrings;                  // every string of the eleven raw ranges, in listing order
    std::vector<int> sharedRecords;  // with sharedString: the two records, in record order
};

// Empty when the options can be built, else a message naming the bad option.
std::string CheckImageOptions(const ImageOptions& options);

// Options that fail CheckImageOptions are clamped to the nearest valid value.
std::vector<uint8_t> BuildImage(const ImageOptions& options, ImageFacts* facts = nullptr);

// Writes BuildImage's bytes to path. False with *error set on failure; the
// bytes go to a temporary file first, so a failed write leaves path as it was.
bool WriteImage(const std::string& path, const ImageOptions& options, std::string* error,
                ImageFacts* facts = nullptr);

}  // namespace qm::build
