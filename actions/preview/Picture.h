#pragma once
// A picture as 8-bit RGB pixels, and PNG files of it through libpng: the
// preview and the font sheets are drawn into one and written out, and a
// font sheet is read back.

#include <cstdint>
#include <string>
#include <vector>

#include "rom/FileWriter.h"
#include "rom/Result.h"

namespace qm {

// The most a PNG file read back may hold, and the largest picture read.
constexpr int64_t kPictureFileLimit = int64_t{16} << 20;
constexpr int kPictureSideLimit = 4096;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top to bottom
    // Pixels whose alpha was not opaque in the file read (always false for
    // a picture drawn here).
    std::vector<bool> seeThrough;

    Picture() = default;
    Picture(int w, int h, Rgb fill);
    Rgb At(int x, int y) const;
    bool SeeThrough(int x, int y) const;
    // Outside the picture: nothing.
    void Set(int x, int y, Rgb colour);
    void Fill(int x, int y, int w, int h, Rgb colour);
};

[[nodiscard]] Valued<std::vector<uint8_t>> EncodePng(const Picture& picture);
// Any PNG libpng reads, as RGB with its alpha kept in seeThrough; one
// wider or higher than kPictureSideLimit is refused.
[[nodiscard]] Valued<Picture> DecodePng(const std::vector<uint8_t>& bytes);

// Through FileWriter, with its options (the open image refused as a target).
[[nodiscard]] Result WritePng(const Picture& picture, const std::string& path,
                              const FileWriterOptions& options = {});
// Through ReadableFile, no more than kPictureFileLimit bytes.
[[nodiscard]] Valued<Picture> ReadPng(const std::string& path);

}  // namespace qm
