// The preview's actions on a built image: fonts out to files and back
// (byte for byte, and refusals that write nothing), the picture of a
// layout, and the fit check over the whole listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../common/TempFiles.h"
#include "actions/listing/Listing.h"
#include "actions/preview/FontFiles.h"
#include "actions/preview/Preview.h"
#include "rom/FileWriter.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::ReadBytes;
using test::TempDir;

// The members' order matters. path is made from dir, so dir comes first; and as members are
// destroyed in reverse, the image is gone before the folder that holds its file. original keeps
// the bytes as built, for comparing with the file after an import.
struct Built {
    TempDir dir;
    std::string path = dir.File("image.smc");
    build::ImageFacts facts;
    std::vector<uint8_t> original;
    std::unique_ptr<RomImage> image;

    // The checks in here are EXPECT, since GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor. A failed open therefore leaves image null, and each test
    // that uses it asserts it first.
    explicit Built(bool wideMainFont = false) {
        build::ImageOptions options;
        options.fonts = true;
        options.wideMainFont = wideMainFont;
        original = build::BuildImage(options, &facts);
        EXPECT_TRUE(WriteWholeFile(path, original).ok);
        std::string error;
        image = test::OpenImage(path, RomImage::Access::ReadWrite, &error);
        EXPECT_TRUE(image) << error;
    }
    std::string Folder() const { return dir.path(); }
};

struct RoundTripCase {
    const char* name;
    game::FontId font;
    bool wide;
};

// The main font appears twice: with 96 glyphs, and with 128 on an image built with the wide main
// font.
const RoundTripCase kRoundTrips[] = {
    {"Main", game::FontId::Main, false},     {"Saturn", game::FontId::Saturn, false},
    {"Battle", game::FontId::Battle, false}, {"Tiny", game::FontId::Tiny, false},
    {"Large", game::FontId::Large, false},   {"Main128", game::FontId::Main, true},
};

class FontRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Exports a font, checks the shape of the two files, and imports them untouched. The import has to
// notice that nothing differs and leave the file alone.
TEST_P(FontRoundTrip, ExportThenImportWritesNothingDifferent) {
    const RoundTripCase& c = GetParam();
    Built built(c.wide);
    ASSERT_TRUE(built.image);
    const Result exported = ExportFont(*built.image, c.font, built.Folder());
    ASSERT_TRUE(exported.ok) << exported.message;
    const FontFilePaths paths = FontFiles(built.Folder(), c.font);
    const Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok) << sheet.message;
    // This is the width of a cell. The battle font's cells are 8 wide but 16 high, so the height
    // is worked out separately below.
    const int cell = c.font == game::FontId::Battle || c.font == game::FontId::Tiny ? 8 : 16;
    // A sheet has 16 glyphs to a row: 6 rows are the 96 bytes 50 to AF, 8 rows the 128 bytes 50 to
    // CF.
    const int rows = c.wide ? 8 : 6;
    // One pixel separates neighbouring cells and none follows the last, hence the minus one: 16 *
    // 17 - 1 = 271 for cells of 16, and 16 * 9 - 1 = 143 for cells of 8.
    EXPECT_EQ(sheet.value.width, 16 * (cell + 1) - 1);
    // The same sum downwards: 6 * 17 - 1 = 101 for six rows, 135 for eight, and 6 * 9 - 1 = 53 for
    // the tiny font.
    EXPECT_EQ(sheet.value.height, rows * (c.font == game::FontId::Tiny ? 9 : 17) - 1);
    const std::vector<uint8_t> raw = ReadBytes(paths.widths);
    const std::string widths(raw.begin(), raw.end());
    EXPECT_EQ(widths.substr(0, 3), "50\t");
    // The last byte must have a line too. The newline in front ties the match to the start of a
    // line.
    EXPECT_NE(widths.find(c.wide ? "\nCF\t" : "\nAF\t"), std::string::npos);

    const FontImportResult imported = ImportFont(*built.image, c.font, built.Folder());
    ASSERT_TRUE(imported.ok) << imported.message;
    // Success and a write are reported apart: an import with no differences is ok and yet not
    // written.
    EXPECT_FALSE(imported.written);
    EXPECT_EQ(ReadBytes(built.path), built.original);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes one pixel and one width in the exported files, then works out by hand which two bytes of
// the image may differ. The whole file is compared, so a write that touches a neighbour fails as
// well.
TEST(FontImport, OneChangedGlyphAndWidthChangeExactlyTheirBytes) {
    Built built;
    ASSERT_TRUE(built.image);
    ASSERT_TRUE(ExportFont(*built.image, game::FontId::Main, built.Folder()).ok);
    const FontFilePaths paths = FontFiles(built.Folder(), game::FontId::Main);
    Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok);
    // Glyph 0x21 (byte 71) sits in row 2, column 1 of the grid; its pixel
    // (9, 15) lies in the right 8-pixel half, on the last row.
    const int glyph = 0x21, x = 9, y = 15;
    // From cell to sheet, with a step of 17 for the cell and its separator: glyph 33 is column 1,
    // row 2, so px = 17 + 9 = 26 and py = 34 + 15 = 49.
    const int px = (glyph % 16) * 17 + x, py = (glyph / 16) * 17 + y;
    // The pixel has to be blank beforehand. Otherwise setting it would change nothing, and the
    // count of changed glyphs below would be wrong.
    ASSERT_EQ(sheet.value.At(px, py), kSheetPaper);
    sheet.value.Set(px, py, kSheetInk);
    ASSERT_TRUE(WritePng(sheet.value, paths.picture).ok);
    const std::vector<uint8_t> raw = ReadBytes(paths.widths);
    std::string widths(raw.begin(), raw.end());
    const size_t at = widths.find("\n55\t");
    ASSERT_NE(at, std::string::npos);
    // Replaces from the newline before the entry up to the one after it, so it works whatever
    // number of digits the old width has.
    widths.replace(at, widths.find('\n', at + 1) - at, "\n55\t12");
    ASSERT_TRUE(WriteWholeFile(paths.widths, widths).ok);

    // Passed to the import so that the test can see the write recorded as something to undo.
    WriteHistory history;
    const FontImportResult imported =
        ImportFont(*built.image, game::FontId::Main, built.Folder(), &history);
    ASSERT_TRUE(imported.ok) << imported.message;
    EXPECT_TRUE(imported.written);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_EQ(imported.message, "The main font was written: 1 glyphs and 1 widths changed.");

    std::vector<uint8_t> expected = built.original;
    // Turns a console address into a file offset: less 0xC00000, plus the 0x200 bytes in front.
    // The glyphs start 0x60 bytes after the widths, which is one byte for each of the 96 glyphs.
    const size_t widthsAt = 0xE10C7A - 0xC00000 + 0x200;
    const size_t glyphsAt = 0xE10CDA - 0xC00000 + 0x200;
    // Widths are indexed from byte 50, so byte 55 is the sixth entry.
    expected[widthsAt + 5] = 12;
    // A glyph takes 32 bytes: 16 rows of its left half, then 16 of its right, one bit a pixel with
    // the leftmost highest. Pixel (9, 15) is therefore byte 16 + 15 = 31 of the glyph and bit 0x80
    // >> 1 = 0x40. The OR keeps the row's other pixels.
    expected[glyphsAt + glyph * 32 + 16 + y] |= 0x80 >> (x - 8);
    EXPECT_EQ(ReadBytes(built.path), expected);
}

// Refuses every write that starts at or after a file offset.
class RefuseFrom : public WriteObserver {
public:
    explicit RefuseFrom(int64_t from) : from_(from) {}
    // Only the start of a write is compared, so one that begins below the limit passes even if it
    // runs over it. The test below relies on widths and glyphs being written separately.
    Result BeforeWrite(RomImage&, int64_t offset, size_t) override {
        if (offset < from_) return Result::Done();
        return Result::Failed("refused by the test");
    }
    void AfterWrite(RomImage&, int64_t, const uint8_t*, size_t) override {}

private:
    int64_t from_;
};

// Both files are changed so that the import has two writes to make, and the second fails. The
// image must end up byte for byte as it was, although the first write had gone through.
TEST(FontImport, WriteThatFailsAfterTheWidthsPutsThemBack) {
    Built built;
    ASSERT_TRUE(built.image);
    ASSERT_TRUE(ExportFont(*built.image, game::FontId::Main, built.Folder()).ok);
    const FontFilePaths paths = FontFiles(built.Folder(), game::FontId::Main);
    Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok);
    sheet.value.Set(17 * 3, 17 * 2, kSheetInk);  // glyph 0x23's top-left pixel
    ASSERT_TRUE(WritePng(sheet.value, paths.picture).ok);
    const std::vector<uint8_t> raw = ReadBytes(paths.widths);
    std::string widths(raw.begin(), raw.end());
    // Five characters are the newline, "60", the tab and a single digit, so this relies on the old
    // width having one digit.
    widths.replace(widths.find("\n60\t"), 5, "\n60\t9");
    ASSERT_TRUE(WriteWholeFile(paths.widths, widths).ok);

    // The widths lie before the glyphs: their write goes through, the
    // glyphs' is refused, and the widths are put back.
    RefuseFrom refuse(0xE10CDA - 0xC00000 + 0x200);
    // The observer also sees the write that puts the widths back. That one starts below the limit,
    // so it is let through.
    built.image->SetWriteObserver(&refuse);
    const FontImportResult imported = ImportFont(*built.image, game::FontId::Main, built.Folder());
    // The observer is a local that is destroyed before the image, so it is taken off as soon as
    // the import returns.
    built.image->SetWriteObserver(nullptr);
    EXPECT_FALSE(imported.ok);
    EXPECT_FALSE(imported.written);
    EXPECT_NE(imported.message.find("refused by the test"), std::string::npos) << imported.message;
    EXPECT_NE(imported.message.find("Nothing was written."), std::string::npos);
    EXPECT_EQ(ReadBytes(built.path), built.original);
}

// A sheet or a widths file changed one way, refused with the glyph and the
// reason, and the image left as it was.
struct RefusalCase {
    // spoil is a plain function pointer, so the lambdas in the table cannot capture anything; all
    // they change comes in through the two references.
    const char* name;
    void (*spoil)(Picture& sheet, std::string& widths);
    // A part of the message and not all of it: the test looks for it anywhere in the text.
    const char* mentions;
};

const RefusalCase kRefusals[] = {
    {"PictureOfTheWrongSize", [](Picture& s, std::string&) { s = Picture(100, 50, kSheetPaper); },
     "The picture is 100 x 50 pixels; the main font's is 271 x 101"},
    {"GreyInACell",
     [](Picture& s, std::string&) {
         // Column 17 starts the second cell, so x = 19 is pixel 2 of glyph 1, which is byte 51.
         s.Set(17 + 2, 3, Rgb{0x80, 0x80, 0x80});
     },
     "Byte 51 (glyph 1): the pixel at (2, 3) of its cell is #808080, neither black nor white."},
    {"ColourInACell",
     [](Picture& s, std::string&) {
         // Row 17 starts the second row of cells, whose first glyph is 16, byte 60.
         s.Set(0, 17, Rgb{0xFF, 0, 0});
     },
     "Byte 60 (glyph 16): the pixel at (0, 0) of its cell is #FF0000"},
    {"WidthOverTheCell", [](Picture&, std::string& w) { w.replace(w.find("5A\t"), 4, "5A\t17"); },
     "Byte 5A (glyph 10): a width of 17 is wider than its cell of 16 pixels."},
    {"ByteMissing", [](Picture&, std::string& w) { w.erase(w.find("52\t"), 3 + 2); },
     "Byte 52 (glyph 2): the widths give it no width."},
    {"ByteTwice", [](Picture&, std::string& w) { w += "53\t4\n"; },
     "Line 97 of the widths: Byte 53 (glyph 3) is given on line 4 already."},
    {"ByteOutsideTheFont", [](Picture&, std::string& w) { w += "B0\t4\n"; },
     "Line 97 of the widths: byte B0 is not in the main font (50 to AF)."},
    {"NotByteTabWidth", [](Picture&, std::string& w) { w = "50 3\n" + w; },
     "Line 1 of the widths is not \"byte<TAB>width\""},
};

class FontImportRefusal : public testing::TestWithParam<RefusalCase> {};

// Both files are written back though a case spoils only one, so the refusal can come only from the
// change made by spoil.
TEST_P(FontImportRefusal, NamesTheGlyphAndWritesNothing) {
    const RefusalCase& c = GetParam();
    Built built;
    ASSERT_TRUE(built.image);
    ASSERT_TRUE(ExportFont(*built.image, game::FontId::Main, built.Folder()).ok);
    const FontFilePaths paths = FontFiles(built.Folder(), game::FontId::Main);
    Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok);
    const std::vector<uint8_t> raw = ReadBytes(paths.widths);
    std::string widths(raw.begin(), raw.end());
    c.spoil(sheet.value, widths);
    ASSERT_TRUE(WritePng(sheet.value, paths.picture).ok);
    ASSERT_TRUE(WriteWholeFile(paths.widths, widths).ok);

    const FontImportResult imported = ImportFont(*built.image, game::FontId::Main, built.Folder());
    EXPECT_FALSE(imported.ok);
    EXPECT_FALSE(imported.written);
    EXPECT_NE(imported.message.find(c.mentions), std::string::npos) << imported.message;
    // The message must also tell the user that the image is unchanged, and the comparison of the
    // file after it shows that this is so.
    EXPECT_NE(imported.message.find("Nothing was written."), std::string::npos);
    EXPECT_EQ(ReadBytes(built.path), built.original);
}

INSTANTIATE_TEST_SUITE_P(Files, FontImportRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Two refusals at different depths: a picture in memory with a see-through pixel goes straight to
// ReadFontSheet, then a file that is no PNG goes through the whole import.
TEST(FontImport, SeeThroughPixelsAndFilesThatAreNoPngAreRefused) {
    Built built;
    ASSERT_TRUE(built.image);
    ASSERT_TRUE(ExportFont(*built.image, game::FontId::Tiny, built.Folder()).ok);
    const FontFilePaths paths = FontFiles(built.Folder(), game::FontId::Tiny);
    Valued<Picture> sheet = ReadPng(paths.picture);
    ASSERT_TRUE(sheet.ok);
    const std::vector<uint8_t> raw = ReadBytes(paths.widths);
    const Font font = ReadFont(*built.image, game::FontId::Tiny).value;
    // One flag for each pixel, while rgb holds three bytes for each, hence the division. Flag 1 is
    // the second pixel of the top row, which the message calls (1, 0) of glyph 0.
    sheet.value.seeThrough.assign(sheet.value.rgb.size() / 3, false);
    sheet.value.seeThrough[1] = true;
    const Valued<Font> read = ReadFontSheet(font, sheet.value, std::string(raw.begin(), raw.end()));
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.message, "Byte 50 (glyph 0): the pixel at (1, 0) of its cell is not opaque.");

    ASSERT_TRUE(WriteWholeFile(paths.picture, std::string("not a picture")).ok);
    const FontImportResult imported = ImportFont(*built.image, game::FontId::Tiny, built.Folder());
    EXPECT_FALSE(imported.ok);
    EXPECT_NE(imported.message.find("is not a PNG picture"), std::string::npos) << imported.message;
    EXPECT_EQ(ReadBytes(built.path), built.original);
}

// A built image with its pointer listing filled and its preview data loaded, for the tests that
// lay text out. built is declared first so that its folder outlives the session using the file.
struct FilledSession {
    Built built;
    Session session;
    PreviewData data;
    FilledSession() {
        // The image moves into the session, so built.image is null from here on; tests reach it
        // through session.image.
        session.image = std::move(built.image);
        LabelList labels;
        FillListing(session, ListingMode::PointerTable, labels);
        Valued<PreviewData> loaded = LoadPreviewData(*session.image);
        EXPECT_TRUE(loaded.ok) << loaded.message;
        data = std::move(loaded.value);
    }
};

TEST(Preview, PictureHasAFramePerWindowAndThePromptAtTheWait) {
    FilledSession s;
    // "A", a wait with the prompt, then "B": two frames of the dialogue window.
    const TextLayout layout =
        LayOutBytes(SourceOf(s.data, s.session), {0x71, 0x03, 0x72, 0x02}, LayoutOptions{});
    // An assertion, because the heights and positions below are worked out for exactly two frames.
    ASSERT_EQ(layout.frames.size(), 2u);
    const Valued<Picture> picture = DrawPreview(layout, s.data, game::kDialogueWindow);
    ASSERT_TRUE(picture.ok) << picture.message;
    const PreviewColours colours;
    // The window is 19 tiles of 8 pixels, drawn at twice its size: 304 pixels.
    EXPECT_EQ(picture.value.width, 19 * 8 * 2);
    // Two windows of 8 tiles stacked with a gap between them; the gap is doubled along with the
    // rest.
    EXPECT_EQ(picture.value.height, (8 * 8 + kPreviewFrameGap + 8 * 8) * 2);
    // Glyph 0x21 ("A") is drawn from (8, 8): its left stroke's pixel (0, 5) at 2x.
    const Font& main = s.data.fonts[game::FontId::Main];
    // Makes sure that the font has ink at this pixel, or the colour compared next would say
    // nothing about where the glyph is drawn.
    ASSERT_TRUE(main.Pixel(0x21, 0, 5));
    // (8 + 0) * 2 = 16 across and (8 + 5) * 2 = 26 down. The point tested after it, at height 10,
    // is above the glyph's top row at 16 and so must be background.
    EXPECT_EQ(picture.value.At(16, 26), colours.text);
    EXPECT_EQ(picture.value.At(16, 10), colours.background);
    // The prompt's top row, centred at the bottom of each frame.
    const int promptY = (64 - 7) * 2;
    EXPECT_EQ(picture.value.At(76 * 2, promptY), colours.text);
    // The same place in the second frame, which starts 64 + 8 pixels down. Its text ends without a
    // wait, so no prompt may be drawn there.
    EXPECT_EQ(picture.value.At(76 * 2, (64 + 8 + 64 - 7) * 2), colours.background);
}

TEST(Preview, WindowOutsideTheTableIsRefused) {
    FilledSession s;
    // An empty layout is enough, as the window's number alone has to cause the refusal. 53 is the
    // first number past the end.
    const Valued<Picture> picture = DrawPreview(TextLayout{}, s.data, 53);
    EXPECT_FALSE(picture.ok);
    EXPECT_EQ(picture.message, "Window 53 is not in the window table (0 to 52).");
}

TEST(Preview, RowWhosePointerIsOutsideTheFileIsRefused) {
    FilledSession s;
    // Looks for the row whose pointer is FFFFFF. The assertion after the loop fails if the built
    // image has none, rather than letting -1 be used as a row.
    int outside = -1;
    for (int row = 0; row < s.session.EntryTable.count(); ++row)
        if (s.session.EntryTable.entries[row].pointer == qm::SnesAddress(0xFFFFFF)) outside = row;
    ASSERT_GE(outside, 0);
    const Valued<TextLayout> layout = LayOutRow(s.session, s.data, outside, {});
    EXPECT_FALSE(layout.ok);
    // The size quoted is 3 MiB and 512 bytes, while FFFFFF less C00000 already lies just below 4
    // MiB.
    EXPECT_NE(layout.message.find("string at $FFFFFF lies outside the image (3146240 bytes)"),
              std::string::npos)
        << layout.message;

    const FitCheck check = CheckListingFit(s.session, s.data, {});
    // One bad pointer must not stop the check: that row is listed as unreadable, left out of the
    // count of rows, and the others are still measured.
    EXPECT_EQ(check.unreadable, std::vector<int>{outside});
    EXPECT_EQ(check.rows, s.session.EntryTable.count() - 1);
    EXPECT_FALSE(check.problems.empty());
    for (const FitProblem& p : check.problems) {
        // A reported line has to be strictly wider than its limit; one that fills it exactly is no
        // problem.
        EXPECT_GT(p.problem.pixels, p.problem.limit);
    }
    EXPECT_TRUE(
        std::is_sorted(check.problems.begin(), check.problems.end(),
                       [](const FitProblem& a, const FitProblem& b) { return a.row < b.row; }));
}

// Lays out every readable row twice, with and without frames, and expects the same lines, widths
// and problems. Frames must not influence where lines break.
TEST(Preview, FitCheckMeasuresEveryRowAsThePreviewDrawsIt) {
    FilledSession s;
    const LayoutSource source = SourceOf(s.data, s.session);
    LayoutOptions widthsOnly;
    widthsOnly.frames = false;
    for (int row = 0; row < s.session.EntryTable.count(); ++row) {
        const Valued<std::vector<uint8_t>> bytes = ReadRowBytes(s.session, row);
        // Skips rows that cannot be read, such as the one whose pointer is outside the file.
        if (!bytes.ok) continue;
        const TextLayout drawn = LayOutBytes(source, bytes.value, {});
        const TextLayout measured = LayOutBytes(source, bytes.value, widthsOnly);
        // Must stop the test when the counts differ, since the loop below indexes both lists by
        // the same number.
        ASSERT_EQ(drawn.lines.size(), measured.lines.size()) << "row " << row;
        for (size_t i = 0; i < drawn.lines.size(); ++i)
            EXPECT_EQ(drawn.lines[i].width, measured.lines[i].width) << "row " << row;
        ASSERT_EQ(drawn.problems.size(), measured.problems.size()) << "row " << row;
        for (size_t i = 0; i < drawn.problems.size(); ++i)
            EXPECT_EQ(drawn.problems[i].Describe(), measured.problems[i].Describe());
    }
}

// The fit check's measured layout against the drawn one, row by row, on
// images of other seeds and fonts, in both listings and other windows.
struct FitImageCase {
    const char* name;
    uint32_t seed;
    bool wideMainFont;
    ListingMode mode;
    int window;
    int placeholderWidth;
    // Grown past 64 MiB, which the image never holds whole: the check then
    // copies the strings out instead of reading the image's blocks.
    bool huge = false;
};

// The cases vary the listing, the window, the main font and the width given to inserts. The last
// repeats the first with a huge file, so the two ways of reading the strings meet the same text.
const FitImageCase kFitImages[] = {
    {"Pointer", 1, false, ListingMode::PointerTable, game::kDialogueWindow, 48},
    {"RawBattleWindow", 1, false, ListingMode::RawText, 0x0E, 48},
    {"WideFontOtherSeed", 7, true, ListingMode::PointerTable, game::kDialogueWindow, 0},
    {"WideFontRawWideInserts", 7, true, ListingMode::RawText, 3, 120},
    {"PointerInAHugeFile", 1, false, ListingMode::PointerTable, game::kDialogueWindow, 48, true},
};

class FitCheckImage : public testing::TestWithParam<FitImageCase> {};

// Builds the expected list by laying out each row with LayOutRow, then asks CheckListingFit for
// the whole listing and compares count, order, text and kind of the problems.
TEST_P(FitCheckImage, FindsWhatTheDrawnLayoutFindsOnEveryRow) {
    const FitImageCase& c = GetParam();
    TempDir dir;
    build::ImageOptions options;
    options.fonts = true;
    options.wideMainFont = c.wideMainFont;
    options.seed = c.seed;
    const std::string path = dir.File("image.smc");
    ASSERT_TRUE(WriteWholeFile(path, build::BuildImage(options)).ok);
    // Must happen before the image is opened. The added bytes read as zeros, so the strings and
    // the fonts stay where they were.
    if (c.huge) std::filesystem::resize_file(path, 65 * 1024 * 1024);
    Session session;
    std::string error;
    session.image = test::OpenImage(path, RomImage::Access::ReadOnly, &error);
    ASSERT_TRUE(session.image) << error;
    LabelList labels;
    // Filled along with the listing and handed to the fit check below as its optional last
    // argument.
    std::vector<int32_t> sizes;
    FillListing(session, c.mode, labels, &sizes);
    const Valued<PreviewData> data = LoadPreviewData(*session.image);
    ASSERT_TRUE(data.ok) << data.message;

    LayoutOptions layoutOptions;
    layoutOptions.window = c.window;
    layoutOptions.placeholderWidth = c.placeholderWidth;
    std::vector<FitProblem> drawn;
    int rows = 0;
    for (int row = 0; row < session.EntryTable.count(); ++row) {
        const Valued<TextLayout> layout = LayOutRow(session, data.value, row, layoutOptions);
        // Rows that cannot be laid out are not counted, matching how the check counts its own
        // rows.
        if (!layout.ok) continue;
        ++rows;
        for (const LayoutProblem& problem : layout.value.problems) drawn.push_back({row, problem});
    }
    // Two empty lists would compare equal, so each case must have at least one line that is too
    // wide.
    ASSERT_FALSE(drawn.empty());
    // Joins the problems into one text, so a mismatch prints the rows and descriptions of both
    // lists instead of just a difference in size.
    auto text = [](const std::vector<FitProblem>& problems) {
        std::string all;
        for (const FitProblem& p : problems)
            all += std::to_string(p.row) + ":" + p.problem.Describe() + "\n";
        return all;
    };
    // Runs the check with the listing's sizes and then without them; the result must not depend on
    // which is used. The cast gives both entries of the braced list the same type, which the loop
    // needs to deduce it.
    for (const std::vector<int32_t>* given :
         {&sizes, static_cast<std::vector<int32_t>*>(nullptr)}) {
        const FitCheck check = CheckListingFit(session, data.value, layoutOptions, given);
        EXPECT_EQ(check.rows, rows);
        EXPECT_EQ(text(check.problems), text(drawn));
        // Both lists are indexed together below, so their lengths must match first.
        ASSERT_EQ(check.problems.size(), drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(check.problems[i].problem.kind, drawn[i].problem.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FitCheckImage, testing::ValuesIn(kFitImages),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes one string by two roads: its bytes from the image, and the edit box's text turned back
// into bytes. Equal line counts and widths show that showing a string as text loses nothing the
// layout depends on.
TEST(Preview, EditBoxTextIsLaidOutAsTheRowsBytes) {
    FilledSession s;
    const Valued<TextLayout> row = LayOutRow(s.session, s.data, 0, {});
    ASSERT_TRUE(row.ok) << row.message;
    const ShownEntry shown =
        ShowEntryText(s.session, 0, DisplayMode::TextAndCodes, ListingMode::PointerTable);
    const TextLayout box = LayOutEditBox(s.session, s.data, shown.editText, {});
    // Asserted so that the loop cannot run past the end of the row's lines.
    ASSERT_EQ(box.lines.size(), row.value.lines.size());
    for (size_t i = 0; i < box.lines.size(); ++i)
        EXPECT_EQ(box.lines[i].width, row.value.lines[i].width);
}

}  // namespace
}  // namespace qm
