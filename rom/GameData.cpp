/*
 * Reads the fonts and the window table out of a game image and turns raw little-endian fields into
 * checked values. ReadFont and ReadWindows first ask OutsideFile for a reason the bytes cannot be
 * read, then fetch them through ReadImageRange, so a refusal can name the place and the cause. A
 * font takes two steps: its table entry is read and judged, and only then are the addresses in it
 * converted and followed. The small lookups at the top map font ids to names and back through
 * game::kFonts.
 */
#include "rom/GameData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm {
namespace {

constexpr const char* kFontCaption = "Font";
constexpr const char* kWindowCaption = "Window Table";

std::string HexOffset(int64_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%06llX", static_cast<unsigned long long>(offset));
    return text;
}

std::string SnesText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", address);
    return text;
}

// Assembles a little-endian number of at most 4 bytes: 7A 0C E1 00 gives 0x00E10C7A. Widening
// before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
uint32_t Le(const uint8_t* b, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(b[i]) << (8 * i);
    return value;
}

// Why count bytes at offset cannot be read, or empty when they can.
std::string OutsideFile(const RomImage& image, int64_t offset, size_t count) {
    const long size = image.Size();
    if (size < 0) return "the image cannot be read";
    // Compares count with what is left instead of adding it to offset, so a huge offset cannot
    // overflow. In a 100-byte image, offset 96 with count 4 passes and count 5 is refused.
    if (offset < 0 || offset > size || static_cast<int64_t>(count) > size - offset)
        return "it ends past the end of the image (" + std::to_string(size) + " bytes)";
    return {};
}

}  // namespace

bool Font::Pixel(int glyph, int x, int y) const {
    if (glyph < 0 || glyph >= glyphCount || x < 0 || x >= CellWidth() || y < 0 || y >= Height())
        return false;
    // A 16-pixel glyph is stored as its whole left column of bytes, then its right one. With 32
    // bytes per glyph and height 16, pixel (9, 3) of glyph 2 is in byte 2 * 32 + 1 * 16 + 3 = 83,
    // under mask 0x40, since the leftmost pixel is the high bit.
    const size_t at = static_cast<size_t>(glyph) * static_cast<size_t>(entry.bytesPerGlyph) +
                      static_cast<size_t>(x / 8) * static_cast<size_t>(entry.height) +
                      static_cast<size_t>(y);
    return at < glyphs.size() && (glyphs[at] & (0x80 >> (x % 8))) != 0;
}

// Indexes by the id's number, so kFonts must stay in the order of the FontId enumerators.
const char* FontName(game::FontId id) { return game::kFonts[static_cast<size_t>(id)].name; }

// The match is exact, case included; *id is left untouched when no name fits.
bool FontIdFromName(const std::string& name, game::FontId* id) {
    for (const game::FontFacts& facts : game::kFonts)
        if (name == facts.name) {
            *id = facts.id;
            return true;
        }
    return false;
}

std::string FontNameList() {
    std::string list;
    for (size_t i = 0; i < game::kFonts.size(); ++i) {
        if (i) list += i + 1 == game::kFonts.size() ? " or " : ", ";
        list += game::kFonts[i].name;
    }
    return list;
}

int64_t RomAddressToFile(uint32_t address, int32_t headerSize) {
    // Widened to 64 bits so that an address below the first bank goes negative instead of
    // wrapping. $C3F054 with a 0x200-byte header gives 0x3F254. The file's real size is not looked
    // at here; ReadFont tests it with OutsideFile.
    const int64_t data = int64_t{address} - kHiRomFirstAddress;
    if (data < 0 || data >= kHiRomMaxData) return -1;
    return data + headerSize;
}

bool ReadImageRange(const RomImage& image, int64_t offset, size_t count, uint8_t* out) {
    if (!OutsideFile(image, offset, count).empty()) return false;
    // Through the image's read buffer: the fit check reads every string so.
    ImageReader reader(image, offset);
    // Peek may offer fewer bytes than are wanted, so the copy goes piece by piece. If it offers
    // none before count is reached, the read fails with out partly filled.
    size_t done = 0;
    while (done < count) {
        const uint8_t* bytes = nullptr;
        const size_t available = reader.Peek(&bytes);
        if (available == 0) return false;
        const size_t take = std::min(available, count - done);
        std::memcpy(out + done, bytes, take);
        reader.Skip(take);
        done += take;
    }
    return true;
}

Valued<Font> ReadFont(const RomImage& image, game::FontId id, int32_t headerSize) {
    Valued<Font> result;
    result.caption = kFontCaption;
    const std::string name = std::string("The ") + FontName(id) + " font";
    const int index = static_cast<int>(id);
    // Entries follow one another in id order: Battle, index 2, with a 0x200-byte header lies at
    // 0x3F054 + 0x200 + 2 * 12 = 0x3F26C.
    const int64_t at =
        game::kFontTableOffset + headerSize + static_cast<int64_t>(index) * game::kFontEntrySize;
    uint8_t raw[game::kFontEntrySize];
    if (const std::string why = OutsideFile(image, at, sizeof raw); !why.empty()) {
        result.message = name + "'s entry in the font table at file offset " + HexOffset(at) +
                         " cannot be read: " + why + ".";
        return result;
    }
    if (!ReadImageRange(image, at, sizeof raw, raw)) {
        result.message = name + "'s entry in the font table cannot be read.";
        return result;
    }
    Font& font = result.value;
    font.id = id;
    font.entry = {Le(raw, 4), Le(raw + 4, 4), static_cast<int>(Le(raw + 8, 2)),
                  static_cast<int>(Le(raw + 10, 2))};
    const game::FontEntry& e = font.entry;
    // These limits also bound the buffers sized below: at most 64 bytes per glyph and 128 glyphs,
    // or 8192 bytes.
    if (e.height < 1 || e.height > 32 ||
        (e.bytesPerGlyph != e.height && e.bytesPerGlyph != 2 * e.height)) {
        result.message = name + "'s entry gives " + std::to_string(e.bytesPerGlyph) +
                         " bytes per glyph for glyphs " + std::to_string(e.height) +
                         " pixels high: a glyph is 8 or 16 pixels wide, one byte a row.";
        return result;
    }
    // The count is inferred from the gap between the two addresses: the main font's 0xE10CDA -
    // 0xE10C7A is 96. The subtraction is unsigned, so glyphs placed before their widths give a
    // huge gap and count as 128.
    font.glyphCount = e.glyphsAddress - e.widthsAddress == game::kOriginalGlyphs
                          ? game::kOriginalGlyphs
                          : game::kWideGlyphs;
    const size_t widthBytes = static_cast<size_t>(font.glyphCount);
    const size_t glyphBytes = widthBytes * static_cast<size_t>(e.bytesPerGlyph);
    // Pairs the two blocks with the fields that receive their file offsets, so both pass the same
    // checks before anything is allocated or read.
    const struct {
        const char* what;
        uint32_t address;
        size_t count;
        int32_t* offset;
    } parts[] = {{"widths", e.widthsAddress, widthBytes, &font.widthsOffset},
                 {"glyphs", e.glyphsAddress, glyphBytes, &font.glyphsOffset}};
    for (const auto& part : parts) {
        const int64_t offset = RomAddressToFile(part.address, headerSize);
        std::string why = offset < 0 ? "the address is outside the ROM ($C00000 to $FFFFFF)"
                                     : OutsideFile(image, offset, part.count);
        if (!why.empty()) {
            // NOLINTBEGIN(performance-inefficient-string-concatenation): once, leaving the loop
            result.message = name + "'s " + part.what + " at " + SnesText(part.address) +
                             " cannot be read: " + why + ".";
            // NOLINTEND(performance-inefficient-string-concatenation)
            return result;
        }
        *part.offset = static_cast<int32_t>(offset);
    }
    font.widths.resize(widthBytes);
    font.glyphs.resize(glyphBytes);
    if (!ReadImageRange(image, font.widthsOffset, widthBytes, font.widths.data()) ||
        !ReadImageRange(image, font.glyphsOffset, glyphBytes, font.glyphs.data())) {
        result.message = name + " cannot be read from the image.";
        return result;
    }
    result.ok = true;
    return result;
}

// All or nothing for the caller: the first font that fails ends the loop, and its message and
// caption become the result's.
Valued<Fonts> ReadFonts(const RomImage& image, int32_t headerSize) {
    Valued<Fonts> result;
    for (const game::FontFacts& facts : game::kFonts) {
        Valued<Font> font = ReadFont(image, facts.id, headerSize);
        if (!font.ok) {
            result.message = std::move(font.message);
            result.caption = std::move(font.caption);
            return result;
        }
        result.value.fonts[static_cast<size_t>(facts.id)] = std::move(font.value);
    }
    result.ok = true;
    return result;
}

Valued<std::vector<Window>> ReadWindows(const RomImage& image, int32_t headerSize) {
    Valued<std::vector<Window>> result;
    result.caption = kWindowCaption;
    const int64_t at = game::kWindowTableOffset + headerSize;
    const size_t count = static_cast<size_t>(game::kWindowCount) * game::kWindowEntrySize;
    std::vector<uint8_t> raw(count);
    if (const std::string why = OutsideFile(image, at, count); !why.empty()) {
        result.message =
            "The window table at file offset " + HexOffset(at) + " cannot be read: " + why + ".";
        return result;
    }
    if (!ReadImageRange(image, at, count, raw.data())) {
        result.message = "The window table cannot be read from the image.";
        return result;
    }
    // Window 14 starts at byte 14 * 8 = 112 of the table. The four words are taken as they stand,
    // without a range check; Window's own methods cope with sizes of 2 or less.
    for (int i = 0; i < game::kWindowCount; ++i) {
        const uint8_t* w = raw.data() + static_cast<size_t>(i) * game::kWindowEntrySize;
        result.value.push_back({static_cast<int>(Le(w, 2)), static_cast<int>(Le(w + 2, 2)),
                                static_cast<int>(Le(w + 4, 2)), static_cast<int>(Le(w + 6, 2))});
    }
    result.ok = true;
    return result;
}

}  // namespace qm
