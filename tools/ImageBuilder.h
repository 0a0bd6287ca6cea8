#pragma once
// Deterministic synthetic ROM images for tests, benchmarks and the demo.
// No game data: titles, words and strings are generated from a seed.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::build {

struct ImageOptions {
    std::string title = "EARTH BOUND (J)";  // 15 bytes at 0x101C0 (padded or cut)
    uint32_t seed = 1;
    bool withHeader = true;         // false: no 512-byte copier header (refused)
    bool expanded = false;          // 0x400200 bytes, the expanded area as ExpandRom leaves it
    int64_t stressStrings = 0;      // > 0: expanded, and its area starts with this many one-byte strings
    int64_t truncateTo = -1;        // >= 0: cut the image to this many bytes
    int64_t padTo = -1;             // >= 0: grow (with 0xFF) or cut to this many bytes
};

// What the builder put where, for tests that check a listing against it.
struct ImageFacts {
    std::vector<int32_t> tptPointers;   // all 1406 record pointers, in record order
    std::vector<int32_t> listedPointers;  // those in the valid text range, in order
    std::vector<std::string> words;       // dictionary entries 1..767 as decoded text
};

std::vector<uint8_t> BuildImage(const ImageOptions& options, ImageFacts* facts = nullptr);

// Writes BuildImage's bytes to path. False with *error set on failure.
bool WriteImage(const std::string& path, const ImageOptions& options, std::string* error,
                ImageFacts* facts = nullptr);

}  // namespace qm::build
