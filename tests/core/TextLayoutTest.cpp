// The layout over hand-made byte strings and a font of known widths: where
// the game wraps, what it draws and the problems it finds.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

#include "TestFiles.h"
#include "rom/GameData.h"
#include "text/TextLayout.h"
#include "tools/ImageBuilder.h"

namespace qm {
namespace {

// Bytes of the test's letters: A is 7 pixels wide, I 3, W 8, the blank 3;
// in the Mr. Saturn font every glyph is 5.
constexpr uint8_t A = 0x71, I = 0x79, W = 0x87, B = 0x50;

struct Fixture {
    Fonts fonts;
    std::vector<Window> windows;
    Dictionary dictionary;
    Fixture() {
        for (Font& font : fonts.fonts) {
            font.entry = {0, 0, 32, 16};
            font.glyphCount = 96;
            // The tables are indexed by byte minus 50 hex, so 96 entries cover bytes 50 to AF; B0
            // is the first byte past the font.
            font.widths.assign(96, 5);
            font.glyphs.assign(96 * 32, 0);
        }
        Font& main = fonts.fonts[0];
        // This refill must come before the three single widths below, or it would overwrite them.
        main.widths.assign(96, 7);
        main.widths[B - 0x50] = 3;
        main.widths[I - 0x50] = 3;
        main.widths[W - 0x50] = 8;
        // The third number is the width in 8-pixel tiles with two for the border: (6 - 2) * 8 = 32
        // pixels here, (19 - 2) * 8 = 136 for window 1. The table ends at index 52, so 53 is the
        // first window outside it.
        windows.assign(53, Window{0, 0, 6, 4});
        windows[1] = {1, 1, 19, 8};           // 136 pixels, 3 lines
        windows[0x0E] = {4, 1, 24, 6};        // 176 pixels, 2 lines
        // The word holds plain ASCII; adding 30 hex gives the string byte, as 41 becomes 71, the A
        // above. A string reaches this word with the two bytes 15 01.
        std::strcpy(dictionary[1], "AAAAA");  // stored mapped: the letter A five times
        std::strcpy(dictionary[2], "A A");    // a blank inside splits the word
    }
    LayoutSource Source() const { return {fonts, windows, dictionary}; }
};

// The parentheses ask for count copies of byte; braces would ask for a list of elements instead.
std::vector<uint8_t> Run(uint8_t byte, int count) { return std::vector<uint8_t>(count, byte); }
// Takes the left side by value, so it can be appended to and returned while the caller's bytes
// stay as they were. This lets the cases chain runs and codes from left to right.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A line as the letters drawn: '_' a placeholder, '#' a missing glyph's box,
// a blank as ' ', lower case in the Mr. Saturn font.
std::string Shown(const LayoutLine& line) {
    std::string text;
    for (const PlacedGlyph& g : line.glyphs) {
        // The kind is tested before the byte is turned into a letter, because a missing glyph's
        // byte has no readable one: B0 less 30 gives 80 hex, outside ASCII.
        if (g.kind == PlacedGlyph::Kind::Placeholder)
            text += '_';
        else if (g.kind == PlacedGlyph::Kind::Missing)
            text += '#';
        else {
            // Undoes the mapping of the string bytes: 71 becomes 41, 'A', and the blank 50 becomes
            // 20, ' '.
            char c = static_cast<char>(g.byte - 0x30);
            if (g.font == game::FontId::Saturn) c = static_cast<char>(std::tolower(c));
            text += c;
        }
    }
    return text;
}

// Entry i of lines and entry i of widths describe the same line, while the line numbers in
// problems count from 1. A width may exceed what the shown letters add up to, since a cleared line
// keeps the widest extent it had: in ClearLine one A is left, but the width is 16.
struct LayoutCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
    std::vector<int> widths;  // of each line
    std::string problems;     // "W1:144 P2:168": kind, line, pixels
};

// Puts the problems into one string, so that a single comparison covers their number, order, kind,
// line and pixels. The limit is not part of it; tests that care about the limit compare it
// themselves.
std::string Problems(const TextLayout& layout) {
    std::string text;
    for (const LayoutProblem& p : layout.problems) {
        if (!text.empty()) text += ' ';
        text += p.kind == LayoutProblem::Kind::WordTooWide ? 'W' : 'P';
        text += std::to_string(p.line) + ":" + std::to_string(p.pixels);
    }
    return text;
}

// 'A' is the character here, not the byte constant A. These strings must stand above kCases, which
// copies them during static initialization, and that runs in order of definition within a file.
const std::string A15(15, 'A'), A16(16, 'A'), A17(17, 'A');

// The first two cases sit on either side of the 136-pixel edge. Fifteen A, a blank and III take
// 120 + 4 + 12 = 136 and stay on one line; with IW the sum is 120 + 4 + 4 + 9 = 137, so the word
// moves down and leaves 124 behind, the blank included. A placeholder takes 48 pixels by default,
// hence 120 + 48 = 168, and a missing glyph's box takes 9, hence 8 + 9 + 8 = 25.
const LayoutCase kCases[] = {
    {"LineThatFitsExactly",
     Run(A, 15) + std::vector<uint8_t>{B, I, I, I},
     {A15 + " III"},
     {136},
     ""},
    {"OnePixelOverWraps",
     Run(A, 15) + std::vector<uint8_t>{B, I, W},
     {A15 + " ", "IW"},
     {124, 13},
     ""},
    {"BlankAfterTheWrapIsNotDrawn",
     Run(A, 17) + std::vector<uint8_t>{B, B, A},
     {A17, "A"},
     {136, 8},
     ""},
    {"WordLongerThanTheWindow",
     Run(A, 2) + std::vector<uint8_t>{B} + Run(A, 18),
     {"AA ", std::string(18, 'A')},
     {20, 144},
     "W2:144"},
    {"NewLineAtStartAndMiddle", {0x00, A, A, 0x00, A}, {"", "AA", "A"}, {0, 16, 8}, ""},
    {"LineUnlessStartAtStartDoesNothing",
     {0x01, A, 0x00, 0x01, A, 0x01, A},
     {"A", "A", "A"},
     {8, 8, 8},
     ""},
    {"PlaceholderPushesTheLinePast",
     Run(A, 15) + std::vector<uint8_t>{0x1C, 0x02, 0x01, B, A},
     {A15 + "_", "A"},
     {168, 8},
     "P1:168"},
    {"PlaceholderEndsAWord",
     Run(A, 10) + std::vector<uint8_t>{0x1C, 0x02, 0x01} + Run(A, 3),
     {std::string(10, 'A') + "_", "AAA"},
     {128, 24},
     ""},
    {"FontSwitch", {0x1F, 0x31, A, A, 0x1F, 0x30, A}, {"aaA"}, {20}, ""},
    {"GlyphPastTheFontIsABox", {A, 0xB0, A}, {"A#A"}, {25}, ""},
    {"DictionaryWordIsMeasured",
     Run(A, 12) + std::vector<uint8_t>{B, A, 0x15, 0x01},
     {std::string(12, 'A') + " ", "AAAAAA"},
     {100, 48},
     ""},
    {"OtherCodeEndsAWordAndTakesNoSpace",
     Run(A, 16) + std::vector<uint8_t>{0x10, 0x05, A, A},
     {A16, "AA"},
     {128, 16},
     ""},
    {"DictionaryWordWithABlank",
     Run(A, 16) + std::vector<uint8_t>{0x15, 0x02},
     {A17, "A"},
     {136, 8},
     ""},
    {"EndStops", {A, 0x02, A}, {"A"}, {8}, ""},
    {"ClearLine", {A, A, 0x12, A}, {"A"}, {16}, ""},
    {"OpenBattleWindow",
     std::vector<uint8_t>{0x18, 0x01, 0x0E} + Run(A, 20),
     {std::string(20, 'A')},
     {160},
     ""},
    {"OpenWindowOutsideTheTableIsIgnored",
     std::vector<uint8_t>{0x18, 0x01, 0x40} + Run(A, 18),
     {std::string(18, 'A')},
     {144},
     "W1:144"},
    {"CodeCutAtTheEnd", {A, 0x18, 0x01}, {"A"}, {8}, ""},
    // Window 0 holds 32 pixels: the cleared line's word stays too wide for
    // it, and the next window starts a line of its own.
    {"ClearedLineKeepsItsWindow",
     std::vector<uint8_t>{0x18, 0x01, 0x00} + Run(A, 6) +
         std::vector<uint8_t>{0x12, 0x18, 0x01, 0x01, A},
     {"", "A"},
     {48, 8},
     "W1:48"},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of a dump of the
// struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, LinesWidthsAndProblems) {
    const LayoutCase& c = GetParam();
    const Fixture fixture;
    // The cases rely on the default options: window 1, the main font and a placeholder of 48
    // pixels.
    const TextLayout layout = LayOutBytes(fixture.Source(), c.bytes, {});
    std::vector<std::string> lines;
    std::vector<int> widths;
    for (const LayoutLine& line : layout.lines) {
        lines.push_back(Shown(line));
        widths.push_back(line.width);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(Problems(layout), c.problems);
    // The comparison is strict, as a line that fills the window exactly is no problem.
    for (const LayoutProblem& p : layout.problems) EXPECT_GT(p.pixels, p.limit) << p.line;
    // Glyphs must follow each other without gap or overlap. Starting at 1 leaves lines of no glyph
    // or one glyph with nothing to compare.
    for (const LayoutLine& line : layout.lines)
        for (size_t g = 1; g < line.glyphs.size(); ++g)
            EXPECT_EQ(line.glyphs[g].x, line.glyphs[g - 1].x + line.glyphs[g - 1].width);

    // The fit check's layout, without glyphs, measures the same.
    LayoutOptions widthsOnly;
    widthsOnly.frames = false;
    const TextLayout measured = LayOutBytes(fixture.Source(), c.bytes, widthsOnly);
    std::vector<int> measuredWidths;
    for (const LayoutLine& line : measured.lines) {
        EXPECT_TRUE(line.glyphs.empty());
        measuredWidths.push_back(line.width);
    }
    EXPECT_EQ(measuredWidths, c.widths);
    EXPECT_EQ(Problems(measured), c.problems);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Layout, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutFrames, OnePerWindowOfLinesAndAPromptAtEachWait) {
    const Fixture fixture;
    // Three lines fill the dialogue window; the fourth starts a new frame.
    const std::vector<uint8_t> bytes = {A, 0x00, A, 0x00, A, 0x00, W, 0x03, I, 0x13, 0x18, 0x06, W};
    const TextLayout layout = LayOutBytes(fixture.Source(), bytes, {});
    // This has to be an ASSERT: the lines below index four frames, and a shorter vector would be
    // read past its end.
    ASSERT_EQ(layout.frames.size(), 4u);
    auto lines = [](const LayoutFrame& frame) {
        std::vector<std::string> shown;
        for (const LayoutLine& line : frame.lines) shown.push_back(Shown(line));
        return shown;
    };
    EXPECT_EQ(lines(layout.frames[0]), (std::vector<std::string>{"A", "A", "A"}));
    EXPECT_FALSE(layout.frames[0].prompt);
    EXPECT_EQ(lines(layout.frames[1]), (std::vector<std::string>{"W"}));
    EXPECT_TRUE(layout.frames[1].prompt);
    // The letter after the wait goes on in the same line, so the line shown as W in the frame
    // before comes back here as WI.
    EXPECT_EQ(lines(layout.frames[2]), (std::vector<std::string>{"WI"}));
    EXPECT_FALSE(layout.frames[2].prompt);
    EXPECT_EQ(lines(layout.frames[3]), (std::vector<std::string>{"W"}));
    // firstLine counts from 0 over the whole layout: the three A lines are 0 to 2, WI is 3, and
    // the W after 18 06 is 4.
    EXPECT_EQ(layout.frames[3].firstLine, 4);
    EXPECT_EQ(layout.frames[1].window, 1);
}

TEST(LayoutFrames, NoneForTheFitCheck) {
    const Fixture fixture;
    LayoutOptions options;
    options.frames = false;
    const TextLayout layout = LayOutBytes(fixture.Source(), {A, 0x03, A}, options);
    // With frames on, the code 03 would give a frame with a prompt. Here it leaves no frame, and
    // both letters still belong to one measured line.
    EXPECT_TRUE(layout.frames.empty());
    EXPECT_EQ(layout.lines.size(), 1u);
}

TEST(LayoutText, EditBoxTextGoesThroughTheEncoder) {
    const Fixture fixture;
    LayoutOptions options;
    options.placeholderWidth = 10;
    const TextLayout layout =
        LayOutEditText(fixture.Source(), "AI[00]A[1C 02 01]A", nullptr, options);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(Shown(layout.lines[0]), "AI");
    EXPECT_EQ(Shown(layout.lines[1]), "A_A");
    // The placeholder's width is taken as given, without the extra pixel a letter gets: 8 + 10 + 8
    // = 26.
    EXPECT_EQ(layout.lines[1].width, 26);
}

// Random strings of letters, blanks, dictionary words and the codes that
// change the layout, for comparing the measured layout with the drawn one.

// Measures bytes with a measure kept across strings: its lines' widths and
// its problems (kind, line, pixels) must be the drawn layout's.
testing::AssertionResult MeasuredAsDrawn(LayoutMeasure& measure, const std::vector<uint8_t>& bytes,
                                         const TextLayout& drawn,
                                         std::vector<LayoutProblem>& problems) {
    // The problems go back through the caller's vector, so that it can check the limits, which
    // this comparison leaves out.
    std::vector<LayoutLine> lines;
    measure.Measure(bytes.data(), bytes.size(), problems, &lines);
    std::vector<int> drawnWidths, measuredWidths;
    for (const LayoutLine& line : drawn.lines) drawnWidths.push_back(line.width);
    for (const LayoutLine& line : lines) measuredWidths.push_back(line.width);
    if (measuredWidths != drawnWidths)
        return testing::AssertionFailure() << "the lines' widths differ";
    // Wrapped in a layout only because Problems takes one; its lines stay empty.
    TextLayout measured;
    measured.problems = problems;
    if (Problems(measured) != Problems(drawn))
        return testing::AssertionFailure()
               << "problems " << Problems(measured) << ", drawn " << Problems(drawn);
    return testing::AssertionSuccess();
}

std::vector<uint8_t> RandomString(std::mt19937& random) {
    // Several entries are deliberately incomplete. After 1C 02, or a lone 18, 1C or 1F, the bytes
    // drawn next are read as arguments, or the string ends inside the code.
    static const std::vector<std::vector<uint8_t>> kCodes = {
        {0x00},       {0x01},       {0x03},       {0x12},       {0x13},       {0x14},
        {0x18, 0x06}, {0x1F, 0x30}, {0x1F, 0x31}, {0x1C, 0x02}, {0x1C, 0x05}, {0x10, 0x05},
        {0x18, 0x01}, {0x1C},       {0x18},       {0x1F},       {0x02}};
    std::vector<uint8_t> bytes;
    // Between 0 and 159, so empty strings occur. The last item is added whole, which can take the
    // string up to two bytes past this length.
    const size_t length = random() % 160;
    while (bytes.size() < length) {
        const unsigned pick = random() % 100;
        if (pick < 55) {
            // Gives 51 to FF; those from B0 on lie past a 96-glyph font and come out as missing
            // glyphs.
            bytes.push_back(static_cast<uint8_t>(0x51 + random() % 0xAF));
        } else if (pick < 72) {
            bytes.push_back(B);
        } else if (pick < 80) {
            // Lead bytes 15 to 17 with a second byte of 0 to 7 pick words 0 to 7, 256 to 263 and
            // 512 to 519.
            bytes.push_back(static_cast<uint8_t>(0x15 + random() % 3));
            bytes.push_back(static_cast<uint8_t>(random() % 8));
        } else if (pick < 97) {
            const std::vector<uint8_t>& code = kCodes[random() % kCodes.size()];
            bytes.insert(bytes.end(), code.begin(), code.end());
            // Code 18 01 needs a window number. Of 0 to 59, the last seven lie outside the
            // 53-entry table, where the code must be ignored.
            if (code == std::vector<uint8_t>{0x18, 0x01})
                bytes.push_back(static_cast<uint8_t>(random() % 60));  // some outside the table
        } else {
            // A raw byte of any value brings in codes that the list above does not name.
            bytes.push_back(static_cast<uint8_t>(random()));
        }
    }
    return bytes;
}

TEST(LayoutMeasure, MeasuresWhatTheDrawnLayoutDoesForRandomStrings) {
    Fixture fixture;
    std::mt19937 random(25);
    // Fonts of every width a byte holds, a short widths table, few glyphs.
    for (Font& font : fixture.fonts.fonts) {
        // Widths run from 0 to 23. The special fonts below must be set after this loop, or it
        // would overwrite the 255.
        for (uint8_t& width : font.widths) width = static_cast<uint8_t>(random() % 24);
    }
    fixture.fonts.fonts[1].widths[5] = 255;
    fixture.fonts.fonts[2].glyphCount = 40;
    // The glyph count stays 96, so glyphs 50 to 95 of this font have no entry in the widths table.
    fixture.fonts.fonts[3].widths.resize(50);
    std::strcpy(fixture.dictionary[3], "");          // a word of no letters
    std::strcpy(fixture.dictionary[4], " AA  A ");   // blanks at both ends and doubled
    // Mapped, these are 35 and AF. The second is glyph 95, the last of a 96-glyph font and past
    // the end only of the font cut to 40.
    std::strcpy(fixture.dictionary[5], "\x05\x7F");  // letters below 50 and past the font
    std::strcpy(fixture.dictionary[6], "AAAAAAAAAAAAAAAAAAAAAAAA");
    std::strcpy(fixture.dictionary[7], "I");
    // Index 257 is reached by the bytes 16 01, so words behind a second lead byte are covered as
    // well.
    std::strcpy(fixture.dictionary[256 + 1], "W W");
    const LayoutSource source = fixture.Source();

    struct OptionsCase {
        int window;
        int placeholder;
        game::FontId font;
    };
    // Besides ordinary values, the rows hold a placeholder of no width, one of negative width, one
    // wider than its window, and window 53, just past the table. The random font switches name
    // only two fonts, so the others are brought in as the starting font.
    const OptionsCase kOptions[] = {{1, 48, game::FontId::Main},
                                    {0x0E, 0, game::FontId::Saturn},
                                    {0, -5, game::FontId::Battle},
                                    {53, 48, game::FontId::Tiny},
                                    {1, 200, game::FontId::Large}};
    for (const OptionsCase& o : kOptions) {
        LayoutOptions drawnOptions;
        drawnOptions.window = o.window;
        drawnOptions.placeholderWidth = o.placeholder;
        drawnOptions.font = o.font;
        LayoutOptions widthsOnly = drawnOptions;
        widthsOnly.frames = false;
        // One measure for every string, as the fit check keeps it.
        LayoutMeasure measure(source, widthsOnly);
        // The generator is not seeded again for each row, so the options meet different strings. A
        // failure at string n therefore depends on all the draws before it.
        for (int n = 0; n < 2000; ++n) {
            const std::vector<uint8_t> bytes = RandomString(random);
            const TextLayout drawn = LayOutBytes(source, bytes, drawnOptions);
            std::vector<LayoutProblem> problems;
            ASSERT_TRUE(MeasuredAsDrawn(measure, bytes, drawn, problems))
                << "string " << n << ", window " << o.window;
            // The index is valid for both vectors, because equal problem strings mean equal
            // counts.
            for (size_t i = 0; i < problems.size(); ++i)
                ASSERT_EQ(problems[i].limit, drawn.problems[i].limit) << "string " << n;
            // The one-string layout without frames goes the same way.
            EXPECT_EQ(Problems(LayOutBytes(source, bytes, widthsOnly)), Problems(drawn));
        }
    }
}

// Long stretches of words and blanks with few codes, in fonts of few widths:
// words and blanks that end exactly at the window's edge or one pixel past
// it, runs of blanks longer than a line, stretches over many lines.
std::vector<uint8_t> RandomProse(std::mt19937& random) {
    static const std::vector<std::vector<uint8_t>> kStops = {
        {0x00},       {0x01},       {0x03},       {0x12},       {0x1C, 0x02}, {0x1F, 0x31},
        {0x1F, 0x30}, {0x15, 0x01}, {0x15, 0x02}, {0x18, 0x06}, {0x13}};
    // A stands three times to make it the commonest letter. CF is glyph 127, past the 96 of the
    // font, so words also hold missing glyphs.
    static const uint8_t kLetters[] = {A, A, A, I, W, 0x51, 0xCF};
    std::vector<uint8_t> bytes;
    const size_t length = random() % 700;
    while (bytes.size() < length) {
        const unsigned pick = random() % 100;
        if (pick < 60) {
            // The length is drawn once, each letter anew. One word in eight may reach 40 letters,
            // and forty A take 320 pixels, more than the widest window holds.
            for (unsigned n = 1 + random() % (random() % 8 ? 6 : 40); n > 0; --n)
                bytes.push_back(kLetters[random() % sizeof kLetters]);
        } else if (pick < 95) {
            // One run in ten has 10 to 99 blanks. At 4 pixels each, 35 of them already pass the
            // 136 pixels of window 1.
            const unsigned run = random() % 10 ? 1 + random() % 3 : 10 + random() % 90;
            bytes.insert(bytes.end(), run, B);
        } else {
            const std::vector<uint8_t>& stop = kStops[random() % kStops.size()];
            bytes.insert(bytes.end(), stop.begin(), stop.end());
        }
    }
    return bytes;
}

TEST(LayoutMeasure, MeasuresWhatTheDrawnLayoutDoesForLongProse) {
    const Fixture fixture;
    const LayoutSource source = fixture.Source();
    std::mt19937 random(2025);
    // 136, 176, 32 and 0 pixels wide.
    for (const int window : {1, 0x0E, 0, 53}) {
        for (const game::FontId font : {game::FontId::Main, game::FontId::Saturn}) {
            LayoutOptions drawnOptions;
            drawnOptions.window = window;
            drawnOptions.font = font;
            LayoutOptions widthsOnly = drawnOptions;
            widthsOnly.frames = false;
            // Window and font are fixed when the measure is built, so each pair needs its own. It
            // then serves 1500 strings, and anything left over from one string would show as a
            // difference in the next.
            LayoutMeasure measure(source, widthsOnly);
            for (int n = 0; n < 1500; ++n) {
                const std::vector<uint8_t> bytes = RandomProse(random);
                const TextLayout drawn = LayOutBytes(source, bytes, drawnOptions);
                std::vector<LayoutProblem> problems;
                ASSERT_TRUE(MeasuredAsDrawn(measure, bytes, drawn, problems))
                    << "string " << n << ", window " << window;
            }
        }
    }
}

TEST(LayoutProblem, SaysTheLineAndTheWindow) {
    // The fields are kind, line, pixels and limit, and the line is printed as stored. The outer
    // parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ((LayoutProblem{LayoutProblem::Kind::LinePastWindow, 2, 151, 136}).Describe(),
              "Line 2 is 151 pixels; the window holds 136.");
    EXPECT_EQ((LayoutProblem{LayoutProblem::Kind::WordTooWide, 1, 144, 136}).Describe(),
              "Line 1 holds a word of 144 pixels; the window holds 136.");
}

}  // namespace
}  // namespace qm
