#pragma once
// What the game itself holds about drawing its text: the font table and its
// five fonts, the window table, and the codes that move the pen. Every
// address and size of the text preview is here and nowhere else; file
// offsets are those of an image without the copier header (the readers take
// the header's size).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rom/Result.h"
#include "rom/RomImage.h"

namespace qm {
namespace game {

// ---- fonts ----

constexpr int32_t kFontTableOffset = 0x03F054;  // $C3F054
constexpr int kFontCount = 5;
constexpr int kFontEntrySize = 12;  // widths' address 4, glyphs' address 4, bytes 2, height 2

enum class FontId { Main, Saturn, Battle, Tiny, Large };

// One entry of the font table as the image holds it.
struct FontEntry {
    uint32_t widthsAddress = 0;  // SNES address of one width byte per glyph
    uint32_t glyphsAddress = 0;  // SNES address of the glyphs
    int bytesPerGlyph = 0;       // height (8 pixels wide) or 2 x height (16 wide)
    int height = 0;              // pixels
};

struct FontFacts {
    FontId id;
    const char* name;  // as the tool and the exported files name it
    FontEntry original;
};

// In the table's order.
constexpr std::array<FontFacts, kFontCount> kFonts = {{
    {FontId::Main, "main", {0xE10C7A, 0xE10CDA, 32, 16}},
    {FontId::Saturn, "saturn", {0xE01359, 0xE013B9, 32, 16}},
    {FontId::Battle, "battle", {0xE118DA, 0xE1193A, 16, 16}},
    {FontId::Tiny, "tiny", {0xE11F3A, 0xE11F9A, 8, 8}},
    {FontId::Large, "large", {0xE1229A, 0xE122FA, 32, 16}},
}};

// The original fonts hold 96 glyphs, their glyphs right after their widths;
// a font whose glyphs start anywhere else holds 128 (widened for a
// translation).
constexpr int kOriginalGlyphs = 96;
constexpr int kWideGlyphs = 128;
// A character byte b draws glyph (b - kFirstCharacter) & kGlyphMask.
constexpr uint8_t kFirstCharacter = 0x50;
constexpr uint8_t kGlyphMask = 0x7F;
constexpr int kGlyphSpacing = 1;  // the pen moves by a glyph's width and this

// ---- windows ----

constexpr int32_t kWindowTableOffset = 0x03E250;  // $C3E250
constexpr int kWindowCount = 53;
constexpr int kWindowEntrySize = 8;    // x, y, width, height: 2-byte words, in tiles
constexpr int kTileSize = 8;           // pixels
constexpr int kLineHeight = 16;        // pixels
constexpr int kDialogueWindow = 0x01;  // the standard dialogue window, 19 x 8
constexpr int kBattleWindow = 0x0E;    // battle text, 24 x 6

// ---- the codes that change the layout ----

constexpr uint8_t kBlank = 0x50;
constexpr uint8_t kNewLine = 0x00;
constexpr uint8_t kLineUnlessStart = 0x01;  // a new line unless the pen is at the start of one
constexpr uint8_t kEnd = 0x02;
constexpr uint8_t kWaitPrompt = 0x03;  // with the blinking prompt
constexpr uint8_t kWaitBattle = 0x14;  // with the blinking prompt
constexpr uint8_t kWaitNoPrompt = 0x13;
constexpr uint8_t kClearLine = 0x12;
constexpr uint8_t kWindowCode = 0x18;  // 18 01 XX opens window XX, 18 06 clears the window
constexpr uint8_t kOpenWindow = 0x01;
constexpr uint8_t kClearWindow = 0x06;
constexpr uint8_t kFontCode = 0x1F;  // 1F 30 main font, 1F 31 Mr. Saturn font
constexpr uint8_t kMainFont = 0x30;
constexpr uint8_t kSaturnFont = 0x31;
// 1C XX with one of these inserts text (names, items, numbers).
constexpr uint8_t kInsertCode = 0x1C;
constexpr std::array<uint8_t, 8> kInsertSubCodes = {0x01, 0x02, 0x05, 0x06, 0x0A, 0x0D, 0x0E, 0x0F};

// ---- the preview ----

constexpr int kPreviewScale = 2;
constexpr int kDefaultPlaceholderWidth = 48;  // pixels drawn for inserted text

}  // namespace game

// A font as read from the image.
struct Font {
    game::FontId id = game::FontId::Main;
    game::FontEntry entry;     // as the font table holds it
    int32_t widthsOffset = 0;  // file offsets, the header included
    int32_t glyphsOffset = 0;
    int glyphCount = 0;           // 96 or 128
    std::vector<uint8_t> widths;  // glyphCount bytes
    std::vector<uint8_t> glyphs;  // glyphCount x entry.bytesPerGlyph bytes

    // 8 or 16 pixels: the cell a glyph is drawn in.
    int CellWidth() const { return entry.bytesPerGlyph == 2 * entry.height ? 16 : 8; }
    int Height() const { return entry.height; }
    // Whether pixel (x, y) of glyph is set; false outside the glyph.
    bool Pixel(int glyph, int x, int y) const;
};

struct Fonts {
    std::array<Font, game::kFontCount> fonts;
    const Font& operator[](game::FontId id) const { return fonts[static_cast<size_t>(id)]; }
};

// A window of the window table, in 8-pixel tiles.
struct Window {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // (width - 2) x 8 pixels across and (height - 2) x 8 / 16 lines.
    int TextWidth() const { return width > 2 ? (width - 2) * game::kTileSize : 0; }
    int TextLines() const {
        return height > 2 ? (height - 2) * game::kTileSize / game::kLineHeight : 0;
    }
};

// "main", ... for a font; its id from a name, false for an unknown one.
const char* FontName(game::FontId id);
bool FontIdFromName(const std::string& name, game::FontId* id);
// "main, saturn, battle, tiny or large", for a refusal.
std::string FontNameList();

// The file offset of a HiROM SNES address ($C00000 to $FFFFFF) in an image
// with a header of headerSize bytes; -1 for an address outside the ROM.
int64_t RomAddressToFile(uint32_t address, int32_t headerSize);

// count bytes at a file offset, all inside the file, or false: the one
// place the preview reads the image.
[[nodiscard]] bool ReadImageRange(const RomImage& image, int64_t offset, size_t count,
                                  uint8_t* out);

// The font table's entry and the font it points at. A table, a pointer or a
// font that lies outside the file, or an entry whose sizes make no glyph,
// is refused with the font and the reason; nothing past the file is read.
[[nodiscard]] Valued<Font> ReadFont(const RomImage& image, game::FontId id,
                                    int32_t headerSize = kHeaderSize);
[[nodiscard]] Valued<Fonts> ReadFonts(const RomImage& image, int32_t headerSize = kHeaderSize);
// The window table's 53 windows (index 0 to 52), or why it cannot be read.
[[nodiscard]] Valued<std::vector<Window>> ReadWindows(const RomImage& image,
                                                      int32_t headerSize = kHeaderSize);

}  // namespace qm
