#pragma once
// Where the game would draw a string: a model of its text engine that
// breaks the string into lines of placed glyphs for a window, wrapping words
// as the game does, and finds the lines that run past the window.
//
// The wrap: a word is every character up to a blank (50) or a control code,
// dictionary references expanded into their letters and measured with them.
// Before a word is drawn, when the pen and the word's width would pass the
// text area's width, a new line starts; a blank that would start a line
// after such a wrap is not drawn. Each glyph moves the pen by its width and
// 1 pixel. Text that codes insert (names, items, numbers) is a placeholder
// of a set width: it ends a word, is drawn without a wrap check, and may so
// push a line past the window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rom/GameData.h"
#include "text/Decoder.h"

namespace qm {

class CharTable;

// The width, in pixels, of the box drawn for a glyph past its font's count.
constexpr int kMissingGlyphWidth = 8;

struct PlacedGlyph {
    enum class Kind { Glyph, Missing, Placeholder };
    Kind kind = Kind::Glyph;
    int x = 0;      // pixels from the text area's left edge
    int glyph = 0;  // Glyph: the glyph number in font
    int width = 0;  // pixels the pen moved for it, spacing included
    game::FontId font = game::FontId::Main;
    uint8_t byte = 0;  // the character byte (Glyph, Missing)
};

struct LayoutLine {
    std::vector<PlacedGlyph> glyphs;  // empty without LayoutOptions::frames
    int width = 0;                    // the furthest the pen got on the line, pixels
};

// What a window shows at one moment: at a wait, when it fills up, when it is
// cleared or closed, and at the end of the string.
struct LayoutFrame {
    int window = 0;                 // the window table's index
    int firstLine = 0;              // the layout's line number of lines[0], from 0
    std::vector<LayoutLine> lines;  // at most the window's TextLines()
    bool prompt = false;            // the blinking prompt of a wait (03, 14)
};

struct LayoutProblem {
    enum class Kind {
        WordTooWide,     // a word alone is wider than the text area
        LinePastWindow,  // the line ends past it (inserted text pushed it)
    };
    Kind kind = Kind::LinePastWindow;
    int line = 0;    // from 1, as shown
    int pixels = 0;  // the word's width (WordTooWide) or the line's
    int limit = 0;   // the text area's width
    // "Line 2 is 151 pixels; the window holds 136."
    std::string Describe() const;
};

struct TextLayout {
    std::vector<LayoutLine> lines;
    std::vector<LayoutFrame> frames;  // empty unless LayoutOptions::frames
    std::vector<LayoutProblem> problems;
};

struct LayoutOptions {
    int window = game::kDialogueWindow;  // where the string starts
    int placeholderWidth = game::kDefaultPlaceholderWidth;
    game::FontId font = game::FontId::Main;
    bool frames = true;  // false: no frames, and lines without their glyphs (the fit check)
};

// What the layout draws with: the image's fonts, windows and dictionary.
struct LayoutSource {
    const Fonts& fonts;
    const std::vector<Window>& windows;
    const Dictionary& dictionary;
};

// Lays out a string's bytes, up to its END OF STRING (02) or their end.
// A window index outside the table keeps the window that was open; a
// string that starts in one outside it is laid out 0 pixels wide.
TextLayout LayOutBytes(const LayoutSource& source, const uint8_t* bytes, size_t count,
                       const LayoutOptions& options);
inline TextLayout LayOutBytes(const LayoutSource& source, const std::vector<uint8_t>& bytes,
                              const LayoutOptions& options) {
    return LayOutBytes(source, bytes.data(), bytes.size(), options);
}

// Lays out many strings of one source as LayOutBytes does without frames,
// keeping only the lines' widths and problems: the fit check's way, which
// works out each font's advances and each dictionary word's width once, on
// first use, and allocates nothing a string beyond what it appends. The
// source must outlive it.
class LayoutMeasure {
public:
    LayoutMeasure(const LayoutSource& source, const LayoutOptions& options);
    ~LayoutMeasure();
    LayoutMeasure(const LayoutMeasure&) = delete;
    LayoutMeasure& operator=(const LayoutMeasure&) = delete;

    // Appends the problems of a string's bytes (up to its END OF STRING or
    // their end) to problems, in line order, and each of its lines to lines
    // when given.
    void Measure(const uint8_t* bytes, size_t count, std::vector<LayoutProblem>& problems,
                 std::vector<LayoutLine>* lines = nullptr);

private:
    struct Tables;
    const LayoutSource& source_;
    int placeholderWidth_ = 0;
    game::FontId font_ = game::FontId::Main;
    int areaWidth_ = 0;  // the first window's
    std::unique_ptr<Tables> tables_;
};

// The edit box's text, encoded as Apply Changes would write it (through
// table, when given).
TextLayout LayOutEditText(const LayoutSource& source, const char* text, const CharTable* table,
                          const LayoutOptions& options);

}  // namespace qm
