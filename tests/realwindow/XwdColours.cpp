// xwd-colours FILE: prints "WIDTH HEIGHT COLOURS" for a window dump written by
// xwd (a ZPixmap of 24 or 32 bits per pixel), so the real-window test can tell
// a drawn window from a blank one without an image library.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>
#include <vector>

namespace {

// Loads the whole dump into memory, decodes the header as 25 big-endian words indexed by Field,
// and checks the format and total size before it reads pixels. Field's order is the header's
// order, so an enumerator moved or inserted shifts those after it. The exit status is 2 for wrong
// usage, 1 for a refused file and 0 once the line is printed.
enum Field {
    HeaderSize,
    FileVersion,
    PixmapFormat,
    PixmapDepth,
    PixmapWidth,
    PixmapHeight,
    XOffset,
    ByteOrder,
    BitmapUnit,
    BitmapBitOrder,
    BitmapPad,
    BitsPerPixel,
    BytesPerLine,
    VisualClass,
    RedMask,
    GreenMask,
    BlueMask,
    BitsPerRgb,
    ColormapEntries,
    NColors,
    FieldCount = 25
};
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kXwdColorSize = 12;

// Widens each byte before shifting, since a first byte of 0x80 or more would overflow a signed
// int.
uint32_t BigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int Bad(const char* path, const char* why) {
    std::fprintf(stderr, "xwd-colours: %s: %s\n", path, why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: xwd-colours FILE\n");
        return 2;
    }
    const char* path = argv[1];
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves this empty, so the length check below refuses it.
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (data.size() < FieldCount * 4) return Bad(path, "too short for an xwd header");

    uint32_t h[FieldCount];
    for (int i = 0; i < FieldCount; ++i) h[i] = BigEndian(&data[4 * i]);
    if (h[FileVersion] != 7 || h[PixmapFormat] != kZPixmap)
        return Bad(path, "not a version 7 ZPixmap dump");
    if (h[BitsPerPixel] != 32 && h[BitsPerPixel] != 24)
        return Bad(path, "only 24 and 32 bits per pixel are read");

    // The size must add up exactly, or the fields were misread.
    const uint64_t pixels = uint64_t(h[HeaderSize]) + uint64_t(h[NColors]) * kXwdColorSize;
    // With a 104-byte header, 256 colour entries and 10 lines of 40 bytes: 104 + 3072 + 400 =
    // 3576. Products in 32 bits could wrap.
    const uint64_t expected = pixels + uint64_t(h[BytesPerLine]) * h[PixmapHeight];
    if (data.size() != expected) return Bad(path, "file size does not match its header");

    // Bits outside the three masks are padding; left in, they could count one colour twice.
    const uint32_t mask = h[RedMask] | h[GreenMask] | h[BlueMask];
    const unsigned bytes = h[BitsPerPixel] / 8;
    const bool msbFirst = h[ByteOrder] != 0;
    std::unordered_set<uint32_t> colours;
    for (uint32_t y = 0; y < h[PixmapHeight]; ++y) {
        // Steps by the stored line length, which may include padding after the last pixel.
        const unsigned char* row = &data[pixels + uint64_t(y) * h[BytesPerLine]];
        for (uint32_t x = 0; x < h[PixmapWidth]; ++x) {
            const unsigned char* p = row + uint64_t(x) * bytes;
            uint32_t value = 0;
            // Bytes 11 22 33 give 0x112233 when the most significant comes first, else 0x332211.
            for (unsigned b = 0; b < bytes; ++b)
                value |= uint32_t(p[b]) << (8 * (msbFirst ? bytes - 1 - b : b));
            colours.insert(value & mask);
        }
    }
    std::printf("%u %u %zu\n", h[PixmapWidth], h[PixmapHeight], colours.size());
    return 0;
}
