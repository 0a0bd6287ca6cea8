/*
 * Draws five small fonts from letters spelled in text rows and writes them, with a font table and
 * a window table, into a ROM image in memory. MakeFont is the centre: it sizes each glyph, then
 * draws letters from the parsed banners and everything past them as computed boxes. MakeCoreFont
 * repacks that result as a qm::Font, while PlaceFontsAndWindows stores it at the addresses the
 * font table names. The results depend only on the arguments, so a font made in memory matches the
 * one placed in an image. The image must still have its header and already be large enough, since
 * nothing here resizes it.
 */
#include "tools/FontBuilder.h"

#include <algorithm>
#include <array>

namespace qm::build {
namespace {

// Table offsets below count from the end of this header, so each write adds it; FileOffset adds it
// for SNES addresses.
constexpr int32_t kHeaderSize = 0x200;
constexpr int32_t kFontTable = 0x03F054;
constexpr int32_t kWindowTable = 0x03E250;
constexpr int kWindows = 53;
// The other glyph blocks have no room to grow: font 0's 96 glyphs of 32 bytes run from $E10CDA to
// $E118DA, where font 2's widths begin. A font of 128 glyphs therefore keeps its widths address
// but moves its glyphs here.
constexpr uint32_t kWideGlyphsAddress = 0xE20000;

// A row's two addresses lie 96 bytes apart, exactly one width byte for each glyph of an unwidened
// font.
struct FontPlace {
    uint32_t widths;
    uint32_t glyphs;
    // Twice the height means a cell 16 pixels wide, stored as a left half of height bytes followed
    // by a right half; equal to the height means a cell 8 wide.
    int bytesPerGlyph;
    int height;
};
const FontPlace kPlaces[kBuiltFonts] = {
    {0xE10C7A, 0xE10CDA, 32, 16}, {0xE01359, 0xE013B9, 32, 16}, {0xE118DA, 0xE1193A, 16, 16},
    {0xE11F3A, 0xE11F9A, 8, 8},   {0xE1229A, 0xE122FA, 32, 16},
};

// Maps a SNES address to an offset in an image with its header: $E10C7A gives 0x210C7A + 0x200 =
// 0x210E7A. The address must be at least $C00000, or the unsigned subtraction wraps.
size_t FileOffset(uint32_t snes) { return snes - 0xC00000 + kHeaderSize; }

// Stores the low byte first, so 0xE10CDA in 4 bytes becomes DA 0C E1 00. The vector is not grown:
// at + bytes must lie within it.
void PutLe(std::vector<uint8_t>& image, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The letters the built-in alphabet gives bytes 51 to AA ("!" to "z"), in
// rows of side by side letters a blank column apart: a 5 x 7 capital on the
// baseline of row 6, the lower case 5 rows high, descenders in rows 7 and 8.
constexpr int kLetterRows = 9;
constexpr int kFirstLetter = 1;  // glyph 1, "!"
constexpr int kLastLetter = 90;  // glyph 90, "z"
// Each row holds the letters in the order of the letters string, one blank between them. A letter
// may have its own width, up to 8 columns, but must keep it in all nine rows, because the parser
// takes the width from the last row it reads.
struct Banner {
    const char* letters;
    const char* rows[kLetterRows];
};
// clang-format off
const Banner kBanners[] = {
    {"!\"#$%&'()*+,-./",
     {
         "# #.# ..... ..#.. ##... .##.. # ..# #.. ..... ..... .. .... . ....#",
         "# #.# .#.#. .#### ##..# #..#. # .#. .#. ..#.. ..#.. .. .... . ....#",
         "# ... ##### #.#.. ...#. #.#.. . #.. ..# #.#.# ..#.. .. .... . ...#.",
         "# ... .#.#. .###. ..#.. .#... . #.. ..# .###. ##### .. #### . ..#..",
         "# ... ##### ..#.# .#... #.#.# . #.. ..# #.#.# ..#.. .. .... . .#...",
         ". ... .#.#. ####. #..## #..#. . #.. ..# ..#.. ..#.. .. .... . #....",
         "# ... ..... ..#.. ...## .##.# . .#. .#. ..... ..... .# .... # #....",
         ". ... ..... ..... ..... ..... . ..# #.. ..... ..... #. .... . .....",
         ". ... ..... ..... ..... ..... . ... ... ..... ..... .. .... . .....",
     }},
    {"0123456789:;<=>?",
     {
         ".###. .#. .###. ##### ...#. ##### ..##. ##### .###. .###. . .. ... .... ... .###.",
         "#...# ##. #...# ...#. ..##. #.... .#... ....# #...# #...# . .. ..# .... #.. #...#",
         "#..## .#. ....# ..#.. .#.#. ####. #.... ...#. #...# #...# # .# .#. #### .#. ....#",
         "#.#.# .#. ...#. ...#. #..#. ....# ####. ..#.. .###. .#### . .. #.. .... ..# ...#.",
         "##..# .#. ..#.. ....# ##### ....# #...# .#... #...# ....# . .. .#. #### .#. ..#..",
         "#...# .#. .#... #...# ...#. #...# #...# .#... #...# ...#. . .. ..# .... #.. .....",
         ".###. ### ##### .###. ...#. .###. .###. .#... .###. .##.. # .# ... .... ... ..#..",
         "..... ... ..... ..... ..... ..... ..... ..... ..... ..... . #. ... .... ... .....",
         "..... ... ..... ..... ..... ..... ..... ..... ..... ..... . .. ... .... ... .....",
     }},
    {"@ABCDEFGHIJKLM",
     {
         ".###. .###. ####. .###. ####. ##### ##### .###. #...# ### ..### #...# #.... #...#",
         "#...# #...# #...# #...# #...# #.... #.... #...# #...# .#. ...#. #..#. #.... ##.##",
         "#.### #...# #...# #.... #...# #.... #.... #.... #...# .#. ...#. #.#.. #.... #.#.#",
         "#.#.# ##### ####. #.... #...# ####. ####. #.### ##### .#. ...#. ##... #.... #.#.#",
         "#.### #...# #...# #.... #...# #.... #.... #...# #...# .#. ...#. #.#.. #.... #...#",
         "#.... #...# #...# #...# #...# #.... #.... #...# #...# .#. #..#. #..#. #.... #...#",
         ".#### #...# ####. .###. ####. ##### #.... .#### #...# ### .##.. #...# ##### #...#",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ... ..... ..... ..... .....",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ... ..... ..... ..... .....",
     }},
    {"NOPQRSTUVWXYZ[",
     {
         "#...# .###. ####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### ###",
         "#...# #...# #...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# #..",
         "##..# #...# #...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. #..",
         "#.#.# #...# ####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. #..",
         "#..## #...# #.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... #..",
         "#...# #...# #.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... #..",
         "#...# .###. #.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### #..",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ###",
         "..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ...",
     }},
    {"\\]^_`",
     {
         "#.... ### ..#.. ..... #.",
         "#.... ..# .#.#. ..... .#",
         ".#... ..# #...# ..... ..",
         "..#.. ..# ..... ..... ..",
         "...#. ..# ..... ..... ..",
         "....# ..# ..... ..... ..",
         "....# ..# ..... ..... ..",
         "..... ### ..... ##### ..",
         "..... ... ..... ..... ..",
     }},
    {"abcdefghijklmnop",
     {
         "..... #.... .... ....# ..... ..## ..... #.... # ..# #... #. ..... ..... ..... .....",
         "..... #.... .... ....# ..... .#.. ..... #.... . ... #... #. ..... ..... ..... .....",
         ".###. ####. .### .#### .###. #### .#### ####. # ..# #..# #. ##.#. ####. .###. ####.",
         "....# #...# #... #...# #...# .#.. #...# #...# # ..# #.#. #. #.#.# #...# #...# #...#",
         ".#### #...# #... #...# ##### .#.. #...# #...# # ..# ##.. #. #.#.# #...# #...# #...#",
         "#...# #...# #... #...# #.... .#.. #...# #...# # ..# #.#. #. #.#.# #...# #...# #...#",
         ".#### ####. .### .#### .###. .#.. .#### #...# # ..# #..# .# #.#.# #...# .###. ####.",
         "..... ..... .... ..... ..... .... ....# ..... . ..# .... .. ..... ..... ..... #....",
         "..... ..... .... ..... ..... .... .###. ..... . ##. .... .. ..... ..... ..... #....",
     }},
    {"qrstuvwxyz",
     {
         "..... .... ..... .#.. ..... ..... ..... ..... ..... .....",
         "..... .... ..... .#.. ..... ..... ..... ..... ..... .....",
         ".#### #.## .#### #### #...# #...# #...# #...# #...# #####",
         "#...# ##.. #.... .#.. #...# #...# #...# .#.#. #...# ...#.",
         "#...# #... .###. .#.. #...# #...# #.#.# ..#.. #...# ..#..",
         "#...# #... ....# .#.. #...# .#.#. #.#.# .#.#. #...# .#...",
         ".#### #... ####. ..## .#### ..#.. .#.#. #...# .#### #####",
         "....# .... ..... .... ..... ..... ..... ..... ....# .....",
         "....# .... ..... .... ..... ..... ..... ..... .###. .....",
     }},
};
// clang-format on

struct Letter {
    int width = 0;
    uint8_t rows[kLetterRows] = {};  // leftmost pixel in the high bit
};

// The letters by glyph, read out of the banners once.
const std::array<Letter, kLastLetter + 1>& Letters() {
    // Built on the first call and shared from then on. Entry 0 has no banner and stays empty.
    static const std::array<Letter, kLastLetter + 1> letters = [] {
        std::array<Letter, kLastLetter + 1> out{};
        for (const Banner& banner : kBanners) {
            for (int r = 0; r < kLetterRows; ++r) {
                const char* p = banner.rows[r];
                for (const char* c = banner.letters; *c; ++c) {
                    // The glyph number is the ASCII code less 0x20: "!" is 1, "A" is 33, "z" is
                    // 90. A banner letter outside that range would index past the array.
                    Letter& letter = out[static_cast<size_t>(*c - 0x20)];
                    int x = 0;
                    // p runs on along the row from letter to letter while x restarts at 0. For
                    // "#...#" the bits are 0x80 and 0x08, giving 0x88 and a width of 5.
                    for (; *p == '#' || *p == '.'; ++p, ++x)
                        if (*p == '#') letter.rows[r] |= static_cast<uint8_t>(0x80 >> x);
                    letter.width = x;
                    // Steps over exactly one separator; after the last letter p is at the
                    // terminating zero and stays there.
                    if (*p == ' ') ++p;
                }
            }
        }
        return out;
    }();
    return letters;
}

bool IsLetter(int g) { return g >= kFirstLetter && g <= kLastLetter; }

// Glyph g's width: a letter's own; the blank 3 pixels; the glyphs past "z"
// 4 to 7; all twice that in the large font, whose letters are twice as wide.
int GlyphWidth(int font, int g, int cell) {
    // Past "z" the width varies with both glyph and font: glyph 91 in font 0 gives 4 + 455 % 4 =
    // 7.
    const int base = IsLetter(g) ? Letters()[static_cast<size_t>(g)].width
                     : g == 0    ? 3
                                 : 4 + (g * 5 + font) % 4;
    // DrawGlyph takes the width as its right edge, so it must not exceed the cell. Today's widths,
    // at most 7 or 14 when doubled, are below the limits of 8 and 16.
    return std::min(font == 4 ? 2 * base : base, cell);
}

// The letter's 9 rows fitted to the 8 of the tiny font: the top 8 when the
// last is empty, the bottom 8 when the first is, else without the first row
// that repeats the one below it.
std::array<uint8_t, 8> TinyRows(const Letter& letter) {
    // Exactly one of the nine rows is dropped, so the copy below fills all eight output rows.
    int dropped = kLetterRows - 1;
    if (letter.rows[kLetterRows - 1] != 0) {
        dropped = 0;
        // Of the present letters only "j" uses both the first and the last row. Its rows 2 and 3
        // are the first equal pair after row 0, so row 2 goes and the dot, the gap and the tail
        // stay. Without an equal pair row 0 would be dropped.
        if (letter.rows[0] != 0)
            for (int r = 1; r + 1 < kLetterRows; ++r)
                if (letter.rows[r] == letter.rows[r + 1]) {
                    dropped = r;
                    break;
                }
    }
    std::array<uint8_t, 8> rows{};
    for (int r = 0, out = 0; r < kLetterRows; ++r)
        if (r != dropped) rows[static_cast<size_t>(out++)] = letter.rows[r];
    return rows;
}

// A letter into its cell: rows 4 to 12 of a 16-pixel cell (Mr. Saturn's
// letters bob up a row every other glyph), the whole 8 of the tiny font;
// the large font's letters stretched, each pixel two wide, over both halves.
void DrawLetter(uint8_t* glyph, int font, int g, int height) {
    const Letter& letter = Letters()[static_cast<size_t>(g)];
    if (height < kLetterRows) {
        const std::array<uint8_t, 8> rows = TinyRows(letter);
        std::copy(rows.begin(), rows.begin() + std::min(height, 8), glyph);
        return;
    }
    // Nine rows from 3 or 4 end at row 11 or 12, inside a 16-pixel cell.
    const int top = font == 1 && g % 2 ? 3 : 4;
    for (int r = 0; r < kLetterRows; ++r) {
        // One byte a row is enough here, as letters fit 8 columns; in a 16-pixel cell the right
        // half keeps the zeros MakeFont put there.
        if (font != 4) {
            glyph[top + r] = letter.rows[r];
            continue;
        }
        unsigned wide = 0;
        // Source pixel x becomes the bit pair at 2x of a 16-bit row: 0x88 turns into 0xC0C0, so
        // both halves get 0xC0.
        for (int x = 0; x < 8; ++x)
            if (letter.rows[r] & (0x80 >> x)) wide |= 0xC000u >> (2 * x);
        glyph[top + r] = static_cast<uint8_t>(wide >> 8);
        // The right half starts height bytes in, so this needs a glyph of twice height bytes.
        glyph[height + top + r] = static_cast<uint8_t>(wide);
    }
}

// Past "z": a box as wide as the glyph with a mark inside picked by g's bits: a bar
// across, a stroke down the middle, a diagonal, an open right side.
void DrawGlyph(uint8_t* glyph, int g, int width, int height, int bytesPerGlyph) {
    // The blank keeps its zeroed cell, though it still has a width that moves the pen.
    if (g == 0) return;
    const int top = height >= 16 ? 3 : 1;
    const int bottom = height >= 16 ? 12 : 6;
    // Clips to the box, then finds the half and the bit: in a 16-pixel-high cell, x = 9 and y = 3
    // set bit 0x40 of byte 19. It ORs, so crossing strokes add up and the cell must start at zero.
    auto set = [&](int x, int y) {
        if (x < 0 || x >= width || y < top || y > bottom) return;
        glyph[(x / 8) * height + y] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    (void)bytesPerGlyph;
    const int right = width - 1;
    for (int y = top; y <= bottom; ++y) {
        set(0, y);
        if (!(g & 8)) set(right, y);
    }
    for (int x = 0; x <= right; ++x) {
        set(x, top);
        if (g & 1) set(x, (top + bottom) / 2);
        // Bit 16 leaves the bottom open. The low five bits choose the whole pattern, so glyph 96
        // is a plain closed box and glyphs 96 to 127 all differ in pattern, while 91 to 95 are
        // open at the right and the bottom.
        if (!(g & 16)) set(x, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        if (g & 2) set(right / 2, y);
        // Runs from the top left corner to the bottom right: with width 7 on rows 3 to 12, x goes
        // from 0 to 6. The max keeps the divisor from being 0.
        if (g & 4) set((y - top) * right / std::max(1, bottom - top), y);
    }
}

}  // namespace

// index is not checked and must be 0 to 4. Every widened font gets the same glyph address, so only
// one of them can be placed in an image.
BuiltFont MakeFont(int index, bool wide) {
    const FontPlace& place = kPlaces[index];
    BuiltFont font;
    font.widthsAddress = place.widths;
    font.glyphsAddress = wide ? kWideGlyphsAddress : place.glyphs;
    font.bytesPerGlyph = place.bytesPerGlyph;
    font.height = place.height;
    font.glyphCount = wide ? 128 : 96;
    const int cell = place.bytesPerGlyph == 2 * place.height ? 16 : 8;
    font.widths.resize(font.glyphCount);
    // The zeros matter: DrawLetter writes only the letter's rows, and DrawGlyph only adds bits.
    font.glyphs.assign(static_cast<size_t>(font.glyphCount) * place.bytesPerGlyph, 0);
    for (int g = 0; g < font.glyphCount; ++g) {
        font.widths[g] = static_cast<uint8_t>(GlyphWidth(index, g, cell));
        uint8_t* glyph = font.glyphs.data() + static_cast<size_t>(g) * place.bytesPerGlyph;
        if (IsLetter(g))
            DrawLetter(glyph, index, g, place.height);
        else
            DrawGlyph(glyph, g, font.widths[g], place.height, place.bytesPerGlyph);
    }
    return font;
}

// The cast holds as long as the FontId values follow the order of kPlaces.
qm::Font MakeCoreFont(int index, bool wide) {
    const BuiltFont built = MakeFont(index, wide);
    qm::Font font;
    font.id = static_cast<qm::game::FontId>(index);
    font.entry = {built.widthsAddress, built.glyphsAddress, built.bytesPerGlyph, built.height};
    font.glyphCount = built.glyphCount;
    font.widths = built.widths;
    font.glyphs = built.glyphs;
    return font;
}

// Overwrites whatever the image holds at these places, so it must come after any filler and before
// the header is removed. The furthest byte written is the widened font's last, just below offset
// 0x221200.
void PlaceFontsAndWindows(std::vector<uint8_t>& image, bool wideMainFont) {
    // Window i at (i % 8, i % 5), 6 to 29 tiles wide and 4, 6 or 8 high;
    // the dialogue and battle windows as the game has them.
    for (int i = 0; i < kWindows; ++i) {
        // Window 5, for example, gets x 5, y 0, width 6 + 35 % 24 = 17 and height 4 + 2 * 2 = 8.
        // The two fixed windows then replace all four values.
        int x = i % 8, y = i % 5, width = 6 + (i * 7) % 24, height = 4 + (i % 3) * 2;
        if (i == kBuiltDialogueWindow) x = 1, y = 1, width = 19, height = 8;
        if (i == kBuiltBattleWindow) x = 4, y = 1, width = 24, height = 6;
        // An entry is four 16-bit values, 8 bytes: window 14 starts at 0x3E250 + 0x200 + 14 * 8 =
        // 0x3E4C0.
        const size_t at = kWindowTable + kHeaderSize + static_cast<size_t>(i) * 8;
        PutLe(image, at, static_cast<uint32_t>(x), 2);
        PutLe(image, at + 2, static_cast<uint32_t>(y), 2);
        PutLe(image, at + 4, static_cast<uint32_t>(width), 2);
        PutLe(image, at + 6, static_cast<uint32_t>(height), 2);
    }
    for (int f = 0; f < kBuiltFonts; ++f) {
        const BuiltFont font = MakeFont(f, f == 0 && wideMainFont);
        // An entry is 12 bytes, two 32-bit addresses and two 16-bit sizes, so font 4 starts at
        // 0x3F284.
        const size_t at = kFontTable + kHeaderSize + static_cast<size_t>(f) * 12;
        PutLe(image, at, font.widthsAddress, 4);
        PutLe(image, at + 4, font.glyphsAddress, 4);
        PutLe(image, at + 8, static_cast<uint32_t>(font.bytesPerGlyph), 2);
        PutLe(image, at + 10, static_cast<uint32_t>(font.height), 2);
        // A widened font's 128 widths run 32 bytes into the place its glyphs would otherwise take;
        // that is free because its glyphs are stored at $E20000.
        std::copy(font.widths.begin(), font.widths.end(),
                  image.begin() + FileOffset(font.widthsAddress));
        std::copy(font.glyphs.begin(), font.glyphs.end(),
                  image.begin() + FileOffset(font.glyphsAddress));
    }
}

}  // namespace qm::build
