#pragma once
// The synthetic image's font table, its five fonts and its window table.
// The glyphs are the built-in alphabet's letters in a small pixel alphabet
// drawn here, and boxes past "z", nothing of the game's; the addresses and
// sizes are the game's own, written out again on purpose (see
// ImageBuilder.cpp).

#include <cstdint>
#include <vector>

#include "rom/GameData.h"

namespace qm::build {

// One font as the builder writes it.
struct BuiltFont {
    uint32_t widthsAddress = 0;  // SNES addresses
    uint32_t glyphsAddress = 0;
    int bytesPerGlyph = 0;
    int height = 0;
    int glyphCount = 0;           // 96, or 128 for a widened font
    std::vector<uint8_t> widths;  // glyphCount bytes
    std::vector<uint8_t> glyphs;  // glyphCount x bytesPerGlyph bytes
};

constexpr int kBuiltFonts = 5;  // main, Mr. Saturn, battle, tiny, large
// The window table's entries the tests lean on, in tiles.
constexpr int kBuiltDialogueWindow = 0x01;  // 19 x 8
constexpr int kBuiltBattleWindow = 0x0E;    // 24 x 6

// Font index (0..4, the table's order); wide: 128 glyphs at $E20000.
BuiltFont MakeFont(int index, bool wide = false);
// The same font as the core holds one it read (no file offsets).
qm::Font MakeCoreFont(int index, bool wide = false);

// Writes the window table, the font table and the fonts into an image of
// at least 3 MB with its header.
void PlaceFontsAndWindows(std::vector<uint8_t>& image, bool wideMainFont);

}  // namespace qm::build
