/*
 * Holds a picture as packed RGB bytes, edits it pixel by pixel, and turns it into PNG bytes and
 * back with libpng's simplified API. Writing goes from EncodePng to WritePng, reading from ReadPng
 * to DecodePng, so the codec pair works in memory and only the outer pair touches files. Failures
 * come back as a result with a message. Drawing clips silently instead, since every write to a
 * pixel after construction goes through Set or is made by the decoder.
 */
#include "actions/preview/Picture.h"

#include <png.h>

#include <cstring>

#include "rom/FileReader.h"

namespace qm {

Picture::Picture(int w, int h, Rgb fill) : width(w), height(h) {
    // Widened before multiplying, so the product is not computed in int. seeThrough stays empty
    // here, which SeeThrough reads as opaque throughout.
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = fill.r;
        rgb[i + 1] = fill.g;
        rgb[i + 2] = fill.b;
    }
}

Rgb Picture::At(int x, int y) const {
    // Outside the picture the answer is a default Rgb, black, so a caller to whom the difference
    // matters must check the range itself.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Rows are packed without padding: in a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 +
    // 3) * 3 = 69.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

bool Picture::SeeThrough(int x, int y) const {
    if (seeThrough.empty() || x < 0 || y < 0 || x >= width || y >= height) return false;
    return seeThrough[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
}

void Picture::Set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    rgb[at] = colour.r;
    rgb[at + 1] = colour.g;
    rgb[at + 2] = colour.b;
}

// Clipping is left to Set, so a rectangle may hang over any edge; a zero or negative w or h draws
// nothing.
void Picture::Fill(int x, int y, int w, int h, Rgb colour) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) Set(column, row, colour);
}

Valued<std::vector<uint8_t>> EncodePng(const Picture& picture) {
    Valued<std::vector<uint8_t>> result;
    // libpng is given only a pointer and the dimensions, so a buffer shorter than they imply would
    // be read past its end.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
        result.message = "The picture is empty.";
        return result;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr) ||
        size == 0) {
        result.message = std::string("The picture cannot be made a PNG: ") + image.message + ".";
        png_image_free(&image);
        return result;
    }
    result.value.resize(size);
    if (!png_image_write_to_memory(&image, result.value.data(), &size, 0, picture.rgb.data(), 0,
                                   nullptr)) {
        result.message = std::string("The picture cannot be made a PNG: ") + image.message + ".";
        result.value.clear();
        png_image_free(&image);
        return result;
    }
    // The second call stores the length it really wrote in size, and the vector is cut to it.
    result.value.resize(size);
    result.ok = true;
    return result;
}

Valued<Picture> DecodePng(const std::vector<uint8_t>& bytes) {
    Valued<Picture> result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Empty input never reaches libpng; image.message is then still zeroed, and the text below
    // leaves out its brackets.
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        result.message = std::string("It is not a PNG picture libpng reads") +
                         (image.message[0] ? std::string(" (") + image.message + ")" : "") + ".";
        png_image_free(&image);
        return result;
    }
    // Checked from the header, before the pixel buffer is allocated: at 4096 a side RGBA takes at
    // most 64 MiB.
    if (image.width == 0 || image.height == 0 || image.width > kPictureSideLimit ||
        image.height > kPictureSideLimit) {
        result.message = "The picture is " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " pixels; at most " +
                         std::to_string(kPictureSideLimit) + " a side is read.";
        png_image_free(&image);
        return result;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer from it. libpng converts grey,
    // palette and 16-bit files to these four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        result.message = std::string("The PNG picture cannot be read: ") + image.message + ".";
        png_image_free(&image);
        return result;
    }
    Picture& picture = result.value;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    picture.rgb.resize(pixels * 3);
    picture.seeThrough.assign(pixels, false);
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(&picture.rgb[i * 3], &rgba[i * 4], 3);
        // Any alpha below 255 counts, even 254; the colour bytes are kept as they were decoded.
        picture.seeThrough[i] = rgba[i * 4 + 3] != 0xFF;
    }
    png_image_free(&image);
    result.ok = true;
    return result;
}

Result WritePng(const Picture& picture, const std::string& path, const FileWriterOptions& options) {
    const Valued<std::vector<uint8_t>> png = EncodePng(picture);
    if (!png.ok) return Result::Failed(png.message);
    const FileWriteResult written = WriteWholeFile(path, png.value, options);
    if (!written.ok) return Result::Failed(written.message);
    return Result::Done();
}

Valued<Picture> ReadPng(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const Result read = ReadWholeFile(path, kPictureFileLimit, &bytes); !read.ok) {
        Valued<Picture> result;
        result.message = read.message;
        return result;
    }
    Valued<Picture> result = DecodePng(bytes);
    // Only a decoding error gets the path put in front; a reading error was passed on above in its
    // own words.
    if (!result.ok) result.message = "Cannot read " + path + ": " + result.message;
    return result;
}

}  // namespace qm
