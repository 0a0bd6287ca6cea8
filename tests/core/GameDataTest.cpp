// The font and window tables read from built images: the values the builder
// wrote, the 128-glyph rule, the copier header, and tables or pointers that
// lie outside the file.

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "rom/GameData.h"
#include "tools/FontBuilder.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

using test::OpenBytes;
using test::TempDir;

// Fonts have to be asked for, so the tests below start from these options and change their own
// copy where they need more.
build::ImageOptions WithFonts() {
    build::ImageOptions options;
    options.fonts = true;
    return options;
}

TEST(GameData, ReadsTheBuiltFontsAsWritten) {
    TempDir dir;
    auto image = OpenBytes(dir, build::BuildImage(WithFonts()));
    ASSERT_TRUE(image);
    const Valued<Fonts> fonts = ReadFonts(*image);
    ASSERT_TRUE(fonts.ok) << fonts.message;
    // The index f means the same font in three places: the builder's MakeFont, the game's kFonts
    // and the fonts just read.
    for (int f = 0; f < build::kBuiltFonts; ++f) {
        const build::BuiltFont built = build::MakeFont(f);
        const Font& font = fonts.value.fonts[f];
        SCOPED_TRACE(game::kFonts[f].name);
        EXPECT_EQ(font.entry.widthsAddress, game::kFonts[f].original.widthsAddress);
        EXPECT_EQ(font.entry.glyphsAddress, game::kFonts[f].original.glyphsAddress);
        EXPECT_EQ(font.entry.bytesPerGlyph, game::kFonts[f].original.bytesPerGlyph);
        EXPECT_EQ(font.entry.height, game::kFonts[f].original.height);
        EXPECT_EQ(font.glyphCount, 96);
        EXPECT_EQ(font.widths, built.widths);
        EXPECT_EQ(font.glyphs, built.glyphs);
        // A ROM address becomes a file offset by taking off 0xC00000 and adding 0x200 for the
        // copier header: $E1193A lies at 0x211B3A.
        EXPECT_EQ(font.widthsOffset, static_cast<int32_t>(built.widthsAddress - 0xC00000 + 0x200));
    }
    EXPECT_EQ(fonts.value[game::FontId::Main].CellWidth(), 16);
    EXPECT_EQ(fonts.value[game::FontId::Battle].CellWidth(), 8);
    EXPECT_EQ(fonts.value[game::FontId::Tiny].Height(), 8);
}

TEST(GameData, FontWithGlyphsAwayFromItsWidthsHolds128) {
    build::ImageOptions options = WithFonts();
    options.wideMainFont = true;
    TempDir dir;
    auto image = OpenBytes(dir, build::BuildImage(options));
    ASSERT_TRUE(image);
    const Valued<Font> font = ReadFont(*image, game::FontId::Main);
    ASSERT_TRUE(font.ok) << font.message;
    EXPECT_EQ(font.value.glyphCount, 128);
    // MakeFont's second argument has to match wideMainFont, or the comparison would be with the
    // 96-glyph font.
    EXPECT_EQ(font.value.glyphs, build::MakeFont(0, true).glyphs);
}

TEST(GameData, ImageWithoutHeaderReadsTheSame) {
    build::ImageOptions options = WithFonts();
    options.withHeader = false;
    TempDir dir;
    auto image = OpenBytes(dir, build::BuildImage(options));
    ASSERT_TRUE(image);
    // The 0 stands for the missing 0x200-byte header: in this file everything lies 0x200 earlier,
    // and both readers have to be told.
    const Valued<Fonts> fonts = ReadFonts(*image, 0);
    ASSERT_TRUE(fonts.ok) << fonts.message;
    EXPECT_EQ(fonts.value[game::FontId::Large].glyphs, build::MakeFont(4).glyphs);
    const Valued<std::vector<Window>> windows = ReadWindows(*image, 0);
    ASSERT_TRUE(windows.ok) << windows.message;
    EXPECT_EQ(windows.value[1].width, 19);
}

TEST(GameData, WindowTableHoldsTheDialogueAndBattleWindows) {
    TempDir dir;
    auto image = OpenBytes(dir, build::BuildImage(WithFonts()));
    ASSERT_TRUE(image);
    const Valued<std::vector<Window>> windows = ReadWindows(*image);
    ASSERT_TRUE(windows.ok) << windows.message;
    // Fatal, because the windows are indexed below and a short table would be read past its end.
    ASSERT_EQ(windows.value.size(), 53u);
    const Window& dialogue = windows.value[game::kDialogueWindow];
    EXPECT_EQ(dialogue.width, 19);
    EXPECT_EQ(dialogue.height, 8);
    // 136 equals (19 - 2) * 8, and the 3 lines below equal (8 - 2) / 2.
    EXPECT_EQ(dialogue.TextWidth(), 136);
    EXPECT_EQ(dialogue.TextLines(), 3);
    const Window& battle = windows.value[game::kBattleWindow];
    EXPECT_EQ(battle.TextWidth(), 176);
    EXPECT_EQ(battle.TextLines(), 2);
}

// An image cut or patched so that something the readers follow lies
// outside it: refused with what and why, and nothing read past the file.
struct OutsideCase {
    const char* name;
    int64_t truncateTo;                 // -1: whole
    // A file offset, so it counts the copier header.
    int64_t patchAt;                    // -1: no patch
    std::vector<uint8_t> patch;         // little-endian bytes at patchAt
    bool windows;                       // read the window table, else the fonts
    std::vector<std::string> mentions;  // in the message
};

// Font entries are 12 bytes from 0x3F254: the widths pointer at 0, the glyphs pointer at 4, the
// glyph size and height at 8. So 12 * 3 hits the tiny font's widths and 12 * 4 + 4 the large
// font's glyphs. $FFFF00 would be offset 0x400100, past a file of 0x300200 bytes, and $7E0000 is
// below $C00000. The last case gives 33 bytes to a glyph 16 rows high, which does not divide
// evenly. The cut at 0x212000 falls after the battle glyphs start at 0x211B3A, so the start alone
// being inside must not be enough.
const OutsideCase kOutsideCases[] = {
    {"FontTablePastTheEnd", 0x3F258, -1, {}, false, {"main font", "0x03F254", "past the end"}},
    {"WindowTablePastTheEnd", 0x3E500, -1, {}, true, {"window table", "0x03E450", "past the end"}},
    {"GlyphsPastTheEnd",
     0x212000,
     -1,
     {},
     false,
     {"battle font's glyphs", "$E1193A", "past the end"}},
    {"PointerPastTheFile",
     -1,
     0x3F254 + 12 * 3,
     {0x00, 0xFF, 0xFF, 0x00},
     false,
     {"tiny font's widths", "$FFFF00", "past the end"}},
    {"PointerBelowTheRom",
     -1,
     0x3F254 + 12 * 4 + 4,
     {0x00, 0x00, 0x7E, 0x00},
     false,
     {"large font's glyphs", "$7E0000", "outside the ROM"}},
    {"GlyphSizeMakesNoGlyph",
     -1,
     0x3F254 + 8,
     {0x21, 0x00, 0x10, 0x00},
     false,
     {"main font", "33 bytes per glyph"}},
};

// GoogleTest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class GameDataOutside : public testing::TestWithParam<OutsideCase> {};

TEST_P(GameDataOutside, IsRefusedWithTheReason) {
    const OutsideCase& c = GetParam();
    build::ImageOptions options = WithFonts();
    options.truncateTo = c.truncateTo;
    std::vector<uint8_t> bytes = build::BuildImage(options);
    // Patched after building, so the builder never sees the bad values. Cases with patchAt -1 have
    // an empty patch, and the loop does not run.
    for (size_t i = 0; i < c.patch.size(); ++i) bytes[c.patchAt + i] = c.patch[i];
    TempDir dir;
    auto image = OpenBytes(dir, bytes);
    ASSERT_TRUE(image);
    // The two readers return different Valued types, so both are reduced to their Result to give
    // the ?: one type; only ok and the message are needed.
    const Result result = c.windows ? static_cast<Result>(ReadWindows(*image))
                                    : static_cast<Result>(ReadFonts(*image));
    EXPECT_FALSE(result.ok);
    for (const std::string& part : c.mentions)
        EXPECT_NE(result.message.find(part), std::string::npos) << result.message;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, GameDataOutside, testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameData, FontNames) {
    // Starts as another font than the one looked up, so the check for Saturn proves that id was
    // written. The capital in "Main" is refused: names match by exact case.
    game::FontId id = game::FontId::Main;
    EXPECT_TRUE(FontIdFromName("saturn", &id));
    EXPECT_EQ(id, game::FontId::Saturn);
    EXPECT_FALSE(FontIdFromName("Main", &id));
    EXPECT_EQ(FontNameList(), "main, saturn, battle, tiny or large");
}

}  // namespace
}  // namespace qm
