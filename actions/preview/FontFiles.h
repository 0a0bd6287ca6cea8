#pragma once
// A font out to files an image editor opens, and back into the image:
// DIR/FONT.png, the glyphs in a grid of 16 a row, each cell the glyph's full
// size, set bits black on white, a 1-pixel grey line between cells; and
// DIR/FONT-widths.tsv, "byte<TAB>width" a line (bytes in hexadecimal, 50 up
// to AF for a font of 96 glyphs, to CF for 128).

#include <string>

#include "actions/history/WriteHistory.h"
#include "actions/preview/Picture.h"
#include "rom/GameData.h"
#include "rom/RomImage.h"

namespace qm {

constexpr int kSheetColumns = 16;
constexpr int64_t kWidthsFileLimit = int64_t{64} << 10;
extern const Rgb kSheetInk;    // black
extern const Rgb kSheetPaper;  // white
extern const Rgb kSheetLine;   // grey

extern const char* const kFontImportCaption;  // "Import Font"

struct FontFilePaths {
    std::string picture;  // DIR/FONT.png
    std::string widths;   // DIR/FONT-widths.tsv
};
FontFilePaths FontFiles(const std::string& dir, game::FontId id);

// The sheet and the widths' text of a font as read from the image.
Picture DrawFontSheet(const Font& font);
std::string FontWidthsText(const Font& font);

// font with its glyphs and widths taken from a sheet and a widths text,
// checked whole first: a picture of another size than font's sheet, a
// pixel inside a cell that is neither black nor white (or not opaque), a
// widths line that is not "byte<TAB>width", a byte missing, repeated or
// outside the font, or a width over the cell is refused, naming the glyph
// (or line) and the reason.
[[nodiscard]] Valued<Font> ReadFontSheet(const Font& font, const Picture& sheet,
                                         const std::string& widthsText);

// Writes FontFiles(dir, id) for the image's font, through FileWriter
// (never onto the image).
[[nodiscard]] Result ExportFont(RomImage& image, game::FontId id, const std::string& dir);

struct [[nodiscard]] FontImportResult : Result {
    bool written = false;  // false also when the files hold the font as it is
    WriteStep step;        // "Import Font": what it changed, for Undo Write
};
// Reads FontFiles(dir, id), checks them (ReadFontSheet) and writes the
// glyphs and widths that differ in place, covered by the journal first; a
// failed write puts back what it wrote. history, when given, records the
// step. The caller holds the image's write lock (and made the backup).
FontImportResult ImportFont(RomImage& image, game::FontId id, const std::string& dir,
                            WriteHistory* history = nullptr);

}  // namespace qm
