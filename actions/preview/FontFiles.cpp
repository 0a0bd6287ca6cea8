/*
 * Turns a font of the image into two editable files, a picture sheet of its glyphs and a text list
 * of their widths, and brings edited files back into the image. Drawing and parsing work on values
 * in memory; the export and import functions around them do the file and image access. Import
 * checks both files in full against the font as the image holds it, then narrows the difference to
 * one run of bytes for the widths and one for the glyphs. A journal covers those runs before the
 * first write, and they are captured as a single step for the history, or rolled back when a write
 * fails.
 */
#include "actions/preview/FontFiles.h"

#include <cstdio>
#include <filesystem>

#include "actions/history/Journal.h"
#include "rom/FileReader.h"
#include "rom/FileWriter.h"

namespace qm {

// Reading compares pixels with ink and paper exactly, so a shade of grey inside a cell is refused.
// The line colour is only drawn, between the cells, and not looked at on import.
const Rgb kSheetInk{0x00, 0x00, 0x00};
const Rgb kSheetPaper{0xFF, 0xFF, 0xFF};
const Rgb kSheetLine{0x80, 0x80, 0x80};
const char* const kFontImportCaption = "Import Font";

namespace {

// Rounds up, so a last row that is only partly filled still counts.
int SheetRows(const Font& font) { return (font.glyphCount + kSheetColumns - 1) / kSheetColumns; }
// The lines lie between cells and not around the sheet, hence the -1: 16 columns of 8-pixel cells
// would give 16 * 9 - 1 = 143 pixels.
int SheetWidth(const Font& font) { return kSheetColumns * (font.CellWidth() + 1) - 1; }
int SheetHeight(const Font& font) { return SheetRows(font) * (font.Height() + 1) - 1; }

std::string Hex2(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// "Byte 5A (glyph 10)", for a refusal.
std::string GlyphName(int glyph) {
    return "Byte " + Hex2(game::kFirstCharacter + glyph) + " (glyph " + std::to_string(glyph) + ")";
}

std::string FontTitle(const Font& font) {
    return std::string("the ") + FontName(font.id) + " font";
}

// Fit only for failures before the first write, since it promises that nothing was written. A
// failed write in ImportFont builds its own message.
Result Refused(const std::string& message) {
    return Result::Failed(message + " Nothing was written.", kFontImportCaption);
}

// Takes exactly two digits in either case, so "5a" gives 5 * 16 + 10 = 90 and "5" is refused. The
// value is left alone on failure.
bool ParseHexByte(const std::string& text, int* value) {
    if (text.size() != 2) return false;
    int v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

// Three digits at most keep the number at 999 or below, so it cannot overflow. Whether it fits the
// cell is for the caller to check.
bool ParseWidth(const std::string& text, int* value) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The run [first, end) of positions where a and b differ; empty when none.
ByteRange Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int64_t offset) {
    // Both vectors must have the same length, as b is indexed by a's size. Trimming from both ends
    // leaves one run that may hold equal bytes in its middle: differences at 3 and 6 give offset +
    // 3 and a count of 4.
    size_t first = 0, end = a.size();
    while (first < end && a[first] == b[first]) ++first;
    while (end > first && a[end - 1] == b[end - 1]) --end;
    return {offset + static_cast<int64_t>(first), end - first};
}

}  // namespace

FontFilePaths FontFiles(const std::string& dir, game::FontId id) {
    // An empty folder becomes ".", or the path would start at the root of the file system.
    const std::string base = (dir.empty() ? std::string(".") : dir) + "/" + FontName(id);
    return {base + ".png", base + "-widths.tsv"};
}

Picture DrawFontSheet(const Font& font) {
    Picture sheet(SheetWidth(font), SheetHeight(font), kSheetLine);
    const int cw = font.CellWidth(), h = font.Height();
    // Goes on past the last glyph to the end of its row, so that spare cells are painted too and
    // do not stay in the line colour.
    for (int g = 0; g < SheetRows(font) * kSheetColumns; ++g) {
        // The top left pixel of the cell, stepping over one line pixel per cell: with 16 columns
        // of 8 x 16 cells, glyph 17 starts at (9, 17). ReadFontSheet repeats this formula, and the
        // two must stay alike.
        const int x0 = (g % kSheetColumns) * (cw + 1), y0 = (g / kSheetColumns) * (h + 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cw; ++x)
                sheet.Set(x0 + x, y0 + y, font.Pixel(g, x, y) ? kSheetInk : kSheetPaper);
    }
    return sheet;
}

// One line per glyph in glyph order, such as "5A<TAB>7" for glyph 10. ReadFontSheet accepts the
// same lines in any order.
std::string FontWidthsText(const Font& font) {
    std::string text;
    for (int g = 0; g < font.glyphCount; ++g)
        text += Hex2(game::kFirstCharacter + g) + "\t" + std::to_string(font.widths[g]) + "\n";
    return text;
}

// All or nothing: the changes go into a copy, which becomes the value only after the last check.
// The picture is checked before the widths, and the first problem found is the one reported.
Valued<Font> ReadFontSheet(const Font& font, const Picture& sheet, const std::string& widthsText) {
    Valued<Font> result;
    result.caption = kFontImportCaption;
    const int cw = font.CellWidth(), h = font.Height();
    // The size must match exactly, because the loops below find each pixel by its position alone.
    if (sheet.width != SheetWidth(font) || sheet.height != SheetHeight(font)) {
        result.message = "The picture is " + std::to_string(sheet.width) + " x " +
                         std::to_string(sheet.height) + " pixels; " + FontTitle(font) + "'s is " +
                         std::to_string(SheetWidth(font)) + " x " +
                         std::to_string(SheetHeight(font)) + " (" + std::to_string(kSheetColumns) +
                         " glyphs a row, each " + std::to_string(cw) + " x " + std::to_string(h) +
                         ", a 1-pixel line between them).";
        return result;
    }
    Font read = font;
    // Ink only sets bits below, so the old glyphs have to be cleared first or erased pixels would
    // survive.
    std::fill(read.glyphs.begin(), read.glyphs.end(), 0);
    // Stops at the last glyph, so whatever is painted on the lines or in spare cells is ignored.
    for (int g = 0; g < font.glyphCount; ++g) {
        const int x0 = (g % kSheetColumns) * (cw + 1), y0 = (g / kSheetColumns) * (h + 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cw; ++x) {
                const Rgb pixel = sheet.At(x0 + x, y0 + y);
                const bool opaque = !sheet.SeeThrough(x0 + x, y0 + y);
                // A pixel that is not opaque is refused whatever its colour, even black or white.
                if (!opaque || (pixel != kSheetInk && pixel != kSheetPaper)) {
                    char colour[16];
                    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", pixel.r, pixel.g,
                                  pixel.b);
                    result.message = GlyphName(g) + ": the pixel at (" + std::to_string(x) + ", " +
                                     std::to_string(y) + ") of its cell is " +
                                     (opaque ? std::string(colour) + ", neither black nor white."
                                             : std::string("not opaque."));
                    return result;
                }
                // A glyph is stored in strips 8 pixels wide, each h bytes from top to bottom, with
                // the leftmost pixel in the high bit. With h = 16, the pixel (10, 3) is byte 1 *
                // 16 + 3 = 19 and bit 0x80 >> 2 = 0x20.
                if (pixel == kSheetInk)
                    read.glyphs[static_cast<size_t>(g) * font.entry.bytesPerGlyph +
                                static_cast<size_t>(x / 8) * h + y] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
            }
    }
    // The line that gave each glyph its width. Lines count from 1, so 0 can mean that none has
    // yet.
    std::vector<int> lineOf(static_cast<size_t>(font.glyphCount), 0);
    size_t start = 0;
    int lineNumber = 0;
    while (start < widthsText.size()) {
        size_t end = widthsText.find('\n', start);
        if (end == std::string::npos) end = widthsText.size();
        std::string line = widthsText.substr(start, end - start);
        // After a last line without a newline this lies past the end of the text, which ends the
        // loop.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are skipped but already counted, so the numbers in messages match what an
        // editor shows.
        if (line.empty()) continue;
        const std::string where = "Line " + std::to_string(lineNumber) + " of the widths";
        const size_t tab = line.find('\t');
        int byte = 0, width = 0;
        if (tab == std::string::npos || !ParseHexByte(line.substr(0, tab), &byte) ||
            !ParseWidth(line.substr(tab + 1), &width)) {
            result.message = where + " is not \"byte<TAB>width\" (as \"5A\t7\").";
            return result;
        }
        const int glyph = byte - game::kFirstCharacter;
        // A byte below the first character gives a negative glyph, so both ends are checked before
        // it is used as an index.
        if (glyph < 0 || glyph >= font.glyphCount) {
            result.message = where + ": byte " + Hex2(byte) + " is not in " + FontTitle(font) +
                             " (50 to " + Hex2(game::kFirstCharacter + font.glyphCount - 1) + ").";
            return result;
        }
        if (lineOf[glyph]) {
            result.message = where + ": " + GlyphName(glyph) + " is given on line " +
                             std::to_string(lineOf[glyph]) + " already.";
            return result;
        }
        if (width > cw) {
            result.message = GlyphName(glyph) + ": a width of " + std::to_string(width) +
                             " is wider than its cell of " + std::to_string(cw) + " pixels.";
            return result;
        }
        lineOf[glyph] = lineNumber;
        read.widths[glyph] = static_cast<uint8_t>(width);
    }
    // The copy still holds the old width of a glyph that was not listed, so a gap is refused
    // rather than passed over silently.
    for (int g = 0; g < font.glyphCount; ++g)
        if (!lineOf[g]) {
            result.message = GlyphName(g) + ": the widths give it no width.";
            return result;
        }
    result.value = std::move(read);
    result.ok = true;
    return result;
}

Result ExportFont(RomImage& image, game::FontId id, const std::string& dir) {
    const Valued<Font> font = ReadFont(image, id);
    if (!font.ok) return Result::Failed(font.message, font.caption);
    const FontFilePaths paths = FontFiles(dir, id);
    if (!dir.empty()) {
        // With the error code a failure is reported here instead of thrown. A folder that exists
        // already is no error.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return Result::Failed("Cannot make the folder " + dir + ": " + ec.message() + ".");
    }
    FileWriterOptions options;
    options.image = &image;
    if (Result png = WritePng(DrawFontSheet(font.value), paths.picture, options); !png.ok)
        return png;
    if (const FileWriteResult tsv =
            WriteWholeFile(paths.widths, FontWidthsText(font.value), options);
        !tsv.ok)
        return Result::Failed(tsv.message);
    return Result::Done("Wrote " + paths.picture + " and " + paths.widths + ".");
}

FontImportResult ImportFont(RomImage& image, game::FontId id, const std::string& dir,
                            WriteHistory* history) {
    FontImportResult result;
    result.caption = kFontImportCaption;
    auto refuse = [&](const std::string& message) {
        const Result refused = Refused(message);
        result.message = refused.message;
        return result;
    };
    const Valued<Font> font = ReadFont(image, id);
    if (!font.ok) return refuse(font.message);
    const FontFilePaths paths = FontFiles(dir, id);
    const Valued<Picture> sheet = ReadPng(paths.picture);
    if (!sheet.ok) return refuse(sheet.message);
    std::string widths;
    if (const Result read = ReadWholeFile(paths.widths, kWidthsFileLimit, &widths); !read.ok)
        return refuse(read.message);
    const Valued<Font> read = ReadFontSheet(font.value, sheet.value, widths);
    if (!read.ok) return refuse(read.message);

    // The font read from the files began as a copy of the image's, so the lengths agree as Changed
    // needs.
    const ByteRange widthRun =
        Changed(font.value.widths, read.value.widths, font.value.widthsOffset);
    const ByteRange glyphRun =
        Changed(font.value.glyphs, read.value.glyphs, font.value.glyphsOffset);
    // These counts are for the message only. They compare glyph by glyph, while a run may span
    // unchanged ones: edits to glyphs 2 and 5 make one run but count as 2.
    int glyphsChanged = 0, widthsChanged = 0;
    for (int g = 0; g < font.value.glyphCount; ++g) {
        const size_t at = static_cast<size_t>(g) * font.value.entry.bytesPerGlyph;
        glyphsChanged +=
            !std::equal(font.value.glyphs.begin() + at,
                        font.value.glyphs.begin() + at + font.value.entry.bytesPerGlyph,
                        read.value.glyphs.begin() + at);
        widthsChanged += font.value.widths[g] != read.value.widths[g];
    }
    const std::string title = std::string("The ") + FontName(id) + " font";
    // Returns before the journal and the capture exist, so the history gets no empty step.
    if (widthRun.count == 0 && glyphRun.count == 0) {
        result.ok = true;
        result.message = title + " is as the files have it already; nothing was written.";
        return result;
    }
    // Each run with the bytes it writes: the widths' or the glyphs' own.
    struct Run {
        ByteRange range;
        const uint8_t* bytes;
    };
    std::vector<Run> writes;
    std::vector<ByteRange> runs;
    // Subtracting the table's offset turns the run's place in the image back into an index into
    // the new bytes. The pointers stay valid because the font they point into lives until the
    // function returns.
    if (widthRun.count)
        writes.push_back(
            {widthRun, read.value.widths.data() + (widthRun.offset - font.value.widthsOffset)});
    if (glyphRun.count)
        writes.push_back(
            {glyphRun, read.value.glyphs.data() + (glyphRun.offset - font.value.glyphsOffset)});
    runs.reserve(writes.size());
    for (const Run& run : writes) runs.push_back(run.range);
    JournaledWrite journal(image);
    // Has to succeed before the first write; up to here the image is untouched, so a plain refusal
    // is still true.
    if (const Result covered = journal.Cover(runs); !covered.ok)
        return refuse("The font cannot be written: " + covered.message);
    WriteCapture capture(image);
    for (const Run& run : writes) {
        if (const Result written = capture.Write(run.range.offset, run.bytes, run.range.count);
            !written.ok) {
            result.message = title + " cannot be written: " + written.message + ".";
            // The second run can fail after the first was written, so what was captured is put
            // back. Only when that fails too is the journal told to stay.
            if (const Result back = capture.RollBack(); !back.ok) {
                result.message +=
                    " What was written before could not be put back: " + back.message + ".";
                journal.KeepJournal();
            } else {
                result.message += " Nothing was written.";
            }
            return result;
        }
    }
    // Reached only when every run was written, so widths and glyphs form one step. The caller gets
    // it in the result even without a history.
    result.step = capture.Finish(kFontImportCaption);
    result.written = true;
    if (history) history->Record(result.step);
    result.ok = true;
    result.message = title + " was written: " + std::to_string(glyphsChanged) + " glyphs and " +
                     std::to_string(widthsChanged) + " widths changed.";
    return result;
}

}  // namespace qm
