#include "text/TextLayout.h"

#include <algorithm>
#include <array>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ControlCodes.h"
#include "text/Encoder.h"

namespace qm {
namespace {

// A string as the engine meets it: characters (dictionary references
// expanded into theirs) and codes.
struct Token {
    bool code = false;
    uint8_t byte = 0;      // the character, or the code byte
    uint8_t sub = 0;       // the byte after a code, when it has one
    uint8_t argument = 0;  // the byte after that (18 01 XX)
};

bool IsInsertCode(uint8_t code, uint8_t sub) {
    if (code != game::kInsertCode) return false;
    return std::find(game::kInsertSubCodes.begin(), game::kInsertSubCodes.end(), sub) !=
           game::kInsertSubCodes.end();
}

// The bytes a code starting at bytes[0] takes, itself included, as the
// listing steps over it; 0 when they run past count.
size_t CodeLength(const uint8_t* bytes, size_t count) {
    const uint8_t code = bytes[0];
    if (!HasSubCode(code)) {
        const ControlCodeRow* row = FindControlCode(code, kNoSubCode);
        const size_t length = 1 + static_cast<size_t>(row ? row->n : 0);
        return length <= count ? length : 0;
    }
    if (count < 2) return 0;
    const uint8_t sub = bytes[1];
    size_t length = 1;
    if (code == game::kWindowCode && sub == game::kOpenWindow)
        length = 3;
    else if ((code == game::kWindowCode && sub == game::kClearWindow) ||
             (code == game::kFontCode && (sub == game::kMainFont || sub == game::kSaturnFont)))
        length = 2;
    else if (const ControlCodeRow* row = FindControlCode(code, sub))
        length = 1 + static_cast<size_t>(row->n);
    return length <= count ? length : 0;
}

// Writes the tokens into out, which holds 12 for every byte (a dictionary
// reference of two bytes expands to at most 24 letters); returns the count.
size_t Tokenize(const Dictionary& dictionary, const uint8_t* bytes, size_t count, Token* out) {
    Token* const first = out;
    size_t i = 0;
    while (i < count) {
        const uint8_t b = bytes[i];
        if (b >= game::kFirstCharacter) {
            *out++ = {false, b, 0, 0};
            ++i;
        } else if (b >= 0x15 && b <= 0x17) {
            if (i + 1 >= count) break;
            const char* word = dictionary[static_cast<size_t>(b - 0x15) * 256 + bytes[i + 1]];
            for (int k = 0; k < kDictionaryWordSize - 1 && word[k]; ++k)
                *out++ = {false, static_cast<uint8_t>(word[k] + 0x30), 0, 0};
            i += 2;
        } else {
            if (b == game::kEnd) break;
            const size_t length = CodeLength(bytes + i, count - i);
            if (length == 0) break;
            *out++ = {true, b, length > 1 ? bytes[i + 1] : uint8_t{0},
                      length > 2 ? bytes[i + 2] : uint8_t{0}};
            i += length;
        }
    }
    return static_cast<size_t>(out - first);
}

class Engine {
public:
    Engine(const LayoutSource& source, const LayoutOptions& options, TextLayout& out)
        : source_(source), options_(options), out_(out) {
        out_.lines.reserve(16);
        limits_.reserve(16);
        tooWide_.reserve(16);
        SetFont(options.font);
        OpenWindow(options.window, true);
        StartLine();
    }

    void Run(const Token* tokens, size_t count) {
        for (size_t t = 0; t < count;) {
            const Token& token = tokens[t];
            if (token.code) {
                Code(token);
                ++t;
            } else if (token.byte == game::kBlank) {
                Blank(token.byte);
                ++t;
            } else {
                t = Word(tokens, count, t);
            }
        }
        Finish();
    }

    void Finish() {
        CloseFrame(false);
        for (size_t line = 0; line < out_.lines.size(); ++line) {
            const int limit = limits_[line];
            if (tooWide_[line] > 0)
                out_.problems.push_back({LayoutProblem::Kind::WordTooWide,
                                         static_cast<int>(line) + 1, tooWide_[line], limit});
            else if (out_.lines[line].width > limit)
                out_.problems.push_back({LayoutProblem::Kind::LinePastWindow,
                                         static_cast<int>(line) + 1, out_.lines[line].width,
                                         limit});
        }
    }

private:
    LayoutLine& Line() { return out_.lines.back(); }
    int LineIndex() const { return static_cast<int>(out_.lines.size()) - 1; }

    void SetFont(game::FontId id) {
        font_ = id;
        const Font& font = source_.fonts[id];
        widths_ = font.widths.data();
        glyphCount_ = std::min<int>(font.glyphCount, static_cast<int>(font.widths.size()));
    }

    // The pen's advance for a character in the current font.
    int Advance(uint8_t byte, PlacedGlyph::Kind* kind = nullptr, int* glyph = nullptr) const {
        const int g = (byte - game::kFirstCharacter) & game::kGlyphMask;
        if (glyph) *glyph = g;
        const bool missing = g >= glyphCount_;
        if (kind) *kind = missing ? PlacedGlyph::Kind::Missing : PlacedGlyph::Kind::Glyph;
        return (missing ? kMissingGlyphWidth : widths_[g]) + game::kGlyphSpacing;
    }

    void Draw(uint8_t byte) {
        PlacedGlyph placed;
        placed.x = pen_;
        placed.byte = byte;
        placed.font = font_;
        placed.width = Advance(byte, &placed.kind, &placed.glyph);
        Put(placed);
    }

    void Put(const PlacedGlyph& placed) {
        pen_ += placed.width;
        if (options_.frames) Line().glyphs.push_back(placed);
        drawnOnLine_ = true;
        Line().width = std::max(Line().width, pen_);
        wrapped_ = false;
        dirty_ = true;
    }

    void StartLine() {
        out_.lines.emplace_back();
        limits_.push_back(areaWidth_);
        tooWide_.push_back(0);
        pen_ = 0;
        drawnOnLine_ = false;
        wrapped_ = false;
    }

    void NewLine() {
        StartLine();
        if (options_.frames && LineIndex() - pageStart_ >= rows_) {
            CloseFrame(false, LineIndex() - 1);
            pageStart_ = LineIndex();
        }
    }

    // Wraps when count more pixels would pass the text area.
    void WrapFor(int width) {
        if (pen_ > 0 && pen_ + width > areaWidth_) {
            NewLine();
            wrapped_ = true;
        }
    }

    void Blank(uint8_t byte) {
        WrapFor(Advance(byte));
        if (wrapped_ && pen_ == 0) return;
        Draw(byte);
    }

    size_t Word(const Token* tokens, size_t count, size_t first) {
        size_t end = first;
        int width = 0;
        while (end < count && !tokens[end].code && tokens[end].byte != game::kBlank)
            width += Advance(tokens[end++].byte);
        WrapFor(width);
        if (width > areaWidth_) tooWide_.back() = std::max(tooWide_.back(), width);
        for (size_t t = first; t < end; ++t) Draw(tokens[t].byte);
        return end;
    }

    void Code(const Token& token) {
        switch (token.byte) {
            case game::kNewLine:
                NewLine();
                return;
            case game::kLineUnlessStart:
                if (pen_ > 0) NewLine();
                return;
            case game::kWaitPrompt:
            case game::kWaitBattle:
                CloseFrame(true);
                return;
            case game::kWaitNoPrompt:
                CloseFrame(false);
                return;
            case game::kClearLine:
                Line().glyphs.clear();
                drawnOnLine_ = false;
                pen_ = 0;
                dirty_ = true;
                return;
            case game::kWindowCode:
                if (token.sub == game::kClearWindow) {
                    ClearWindow();
                } else if (token.sub == game::kOpenWindow &&
                           token.argument < source_.windows.size()) {
                    CloseFrame(false);
                    OpenWindow(token.argument, false);
                    ClearWindow();
                }
                return;
            case game::kFontCode:
                if (token.sub == game::kMainFont) SetFont(game::FontId::Main);
                if (token.sub == game::kSaturnFont) SetFont(game::FontId::Saturn);
                return;
            default:
                if (IsInsertCode(token.byte, token.sub)) {
                    PlacedGlyph placed;
                    placed.kind = PlacedGlyph::Kind::Placeholder;
                    placed.x = pen_;
                    placed.width = std::max(0, options_.placeholderWidth);
                    placed.font = font_;
                    Put(placed);
                }
                return;
        }
    }

    void OpenWindow(int index, bool first) {
        if (index >= 0 && static_cast<size_t>(index) < source_.windows.size()) {
            window_ = index;
            areaWidth_ = source_.windows[static_cast<size_t>(index)].TextWidth();
            rows_ = std::max(1, source_.windows[static_cast<size_t>(index)].TextLines());
        } else if (first) {
            window_ = index;
            areaWidth_ = 0;
            rows_ = 1;
        }
    }

    // The window starts empty on a line of its own.
    // A line anything was measured on, even one cleared since, keeps the
    // limit of the window it was measured in.
    void ClearWindow() {
        CloseFrame(false);
        if (drawnOnLine_ || pen_ > 0 || Line().width > 0 || tooWide_.back() > 0) StartLine();
        limits_.back() = areaWidth_;
        pageStart_ = LineIndex();
    }

    // What the window shows now (its lines up to last), unless it showed
    // that already; a wait with nothing new drawn adds its prompt to it.
    void CloseFrame(bool prompt, int last = -1) {
        if (!options_.frames) return;
        if (!dirty_) {
            if (prompt && !out_.frames.empty()) out_.frames.back().prompt = true;
            return;
        }
        if (last < 0) last = LineIndex();
        LayoutFrame frame;
        frame.window = window_;
        frame.firstLine = pageStart_;
        frame.prompt = prompt;
        const int first = std::max(pageStart_, last - rows_ + 1);
        frame.firstLine = first;
        for (int line = first; line <= last; ++line)
            frame.lines.push_back(out_.lines[static_cast<size_t>(line)]);
        out_.frames.push_back(std::move(frame));
        dirty_ = last < LineIndex() && drawnOnLine_;
    }

    const LayoutSource& source_;
    const LayoutOptions& options_;
    TextLayout& out_;
    game::FontId font_ = game::FontId::Main;
    const uint8_t* widths_ = nullptr;
    int glyphCount_ = 0;
    int window_ = 0;
    int areaWidth_ = 0;
    int rows_ = 1;
    int pen_ = 0;
    bool wrapped_ = false;  // the line was started by a wrap and nothing is drawn on it yet
    bool dirty_ = false;    // drawn since the last frame
    bool drawnOnLine_ = false;
    int pageStart_ = 0;
    std::vector<int> limits_;   // each line's text area width
    std::vector<int> tooWide_;  // each line's widest word too wide for it, or 0
};

}  // namespace

// ---- the measured layout ----
//
// The fit check lays out thousands of strings, and one byte at a time a
// string's words, blanks and codes alternate too often for the branches
// between them to be predicted. The measure makes two passes instead: the
// first, without branches, adds up the advances of the letters and blanks (a
// running sum, so that any stretch's width is one subtraction) and marks the
// codes, the dictionary words and the blanks; the second goes from code to
// code. Between two codes (or dictionary words) the pen moves over a whole
// line's words and blanks in one step: the first byte that ends past the
// text area is found by a search on the running sum, and only there is the
// wrap worked out.

namespace {

// A dictionary word's width before it is worked out, and for one that holds
// a blank (which splits the word it is in).
constexpr int16_t kUnmeasured = -1;
constexpr int16_t kSplitWord = -2;

bool IsDictionaryByte(uint8_t b) { return b >= 0x15 && b <= 0x17; }

struct FontTable {
    bool built = false;
    int32_t letter[256];   // a character's or a blank's advance, 0 for a byte that is neither
    int16_t advance[256];  // any byte as a letter: a dictionary word's may be below 50
    int16_t words[kDictionaryEntries];
};

// What a stop (a code or a dictionary word) does to the layout without
// frames; the ones from NewLine on change more than the word.
enum class CodeAction : uint8_t {
    None,  // ends the word
    Word,  // a dictionary word: goes on with it
    NewLine,
    LineUnlessStart,
    ClearLine,
    ClearWindow,
    OpenWindow,
    MainFont,
    SaturnFont,
    Placeholder,
    End,
};

struct CodeStep {
    uint8_t after = 0;  // the bytes it takes after its first, as CodeLength counts them
    uint8_t need = 0;   // the bytes after it that must be there: its sub-code or word too
    CodeAction action = CodeAction::None;
};

// Every stop's step, by its byte and the byte after it, made once from the
// control-code table, which never changes.
struct CodeSteps {
    // [b] for a byte without a sub-code, [256 * (b - 17) + next] for 18 to 1F.
    CodeStep steps[256 * 9];

    static size_t Index(uint8_t b, uint8_t next) {
        const size_t sub = static_cast<size_t>(b - 0x18) < 8 ? static_cast<size_t>(b - 0x17) : 0;
        return sub * 256 + (sub ? next : b);
    }
    const CodeStep& Of(uint8_t b, uint8_t next) const { return steps[Index(b, next)]; }

    CodeSteps() {
        // Room for the longest code: a code's arguments are counted in a byte.
        uint8_t bytes[2 + 256] = {};
        for (int code = 0; code < game::kFirstCharacter; ++code) {
            bytes[0] = static_cast<uint8_t>(code);
            if (IsDictionaryByte(bytes[0])) {
                steps[code] = {1, 1, CodeAction::Word};
            } else if (code == game::kEnd) {
                steps[code] = {0, 0, CodeAction::End};
            } else if (!HasSubCode(bytes[0])) {
                const auto after = static_cast<uint8_t>(CodeLength(bytes, sizeof bytes) - 1);
                steps[code] = {after, after, PlainAction(bytes[0])};
            } else {
                for (int s = 0; s < 256; ++s) {
                    bytes[1] = static_cast<uint8_t>(s);
                    const auto after = static_cast<uint8_t>(CodeLength(bytes, sizeof bytes) - 1);
                    steps[Index(bytes[0], bytes[1])] = {after, std::max<uint8_t>(after, 1),
                                                        SubAction(bytes[0], bytes[1])};
                }
            }
        }
    }
    static CodeAction PlainAction(uint8_t code) {
        switch (code) {
            case game::kNewLine:
                return CodeAction::NewLine;
            case game::kLineUnlessStart:
                return CodeAction::LineUnlessStart;
            case game::kClearLine:
                return CodeAction::ClearLine;
            default:
                return CodeAction::None;
        }
    }
    static CodeAction SubAction(uint8_t code, uint8_t sub) {
        if (code == game::kWindowCode && sub == game::kClearWindow) return CodeAction::ClearWindow;
        if (code == game::kWindowCode && sub == game::kOpenWindow) return CodeAction::OpenWindow;
        if (code == game::kFontCode && sub == game::kMainFont) return CodeAction::MainFont;
        if (code == game::kFontCode && sub == game::kSaturnFont) return CodeAction::SaturnFont;
        if (IsInsertCode(code, sub)) return CodeAction::Placeholder;
        return CodeAction::None;
    }
};

const CodeSteps& Steps() {
    static const CodeSteps steps;
    return steps;
}

}  // namespace

struct LayoutMeasure::Tables {
    std::array<FontTable, game::kFontCount> fonts;
    // sums[k]: the advances of the letters and blanks before byte k; the
    // stretch between two codes holds only those, so its sums go up.
    std::vector<int32_t> sums;
    std::vector<uint64_t> stops;   // a bit for each code or dictionary byte, and one past the end
    std::vector<uint64_t> blanks;  // a bit for each blank
    std::vector<uint8_t> padded;

    FontTable* Font(const qm::Fonts& source, game::FontId id) {
        FontTable& table = fonts[static_cast<size_t>(id)];
        if (table.built) return &table;
        const qm::Font& font = source[id];
        const int count = std::min<int>(font.glyphCount, static_cast<int>(font.widths.size()));
        for (int b = 0; b < 256; ++b) {
            const int g = (b - game::kFirstCharacter) & game::kGlyphMask;
            table.advance[b] = static_cast<int16_t>(
                (g >= count ? kMissingGlyphWidth : font.widths[static_cast<size_t>(g)]) +
                game::kGlyphSpacing);
            table.letter[b] = b >= game::kBlank ? table.advance[b] : 0;
        }
        std::fill(std::begin(table.words), std::end(table.words), kUnmeasured);
        table.built = true;
        return &table;
    }

    // A dictionary word's width in table's font, or kSplitWord.
    static int16_t WordWidth(FontTable& table, const Dictionary& dictionary, size_t entry) {
        int16_t& known = table.words[entry];
        if (known != kUnmeasured) return known;
        const char* text = dictionary[entry];
        int width = 0;
        for (int k = 0; k < kDictionaryWordSize - 1 && text[k]; ++k) {
            const uint8_t letter = static_cast<uint8_t>(text[k] + 0x30);
            if (letter == game::kBlank) return known = kSplitWord;
            width += table.advance[letter];
        }
        return known = static_cast<int16_t>(width);
    }

    // The string copied into whole blocks of 64 bytes and one more, letters
    // after it: the passes read whole blocks.
    const uint8_t* Pad(const uint8_t* bytes, size_t count) {
        const size_t size = (count / 64 + 2) * 64;
        if (padded.size() < size) {
            padded.resize(size);
            sums.resize(size + 1);
            stops.resize(size / 64);
            blanks.resize(size / 64);
        }
        std::copy(bytes, bytes + count, padded.data());
        std::fill(padded.data() + count, padded.data() + size,
                  static_cast<uint8_t>(game::kBlank + 1));
        return padded.data();
    }

    void MarkStops(const uint8_t* bytes, size_t count) {
        for (size_t w = 0; w <= count / 64; ++w) {
            const uint8_t* in = bytes + w * 64;
            uint64_t stop = 0, blank = 0;
#if defined(__SSE2__)
            const __m128i below = _mm_set1_epi8(static_cast<char>(game::kBlank - 1));
            const __m128i space = _mm_set1_epi8(static_cast<char>(game::kBlank));
            for (int k = 0; k < 64; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
                const unsigned low = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v)));
                const unsigned is =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
                stop |= static_cast<uint64_t>(low) << k;
                blank |= static_cast<uint64_t>(is) << k;
            }
#else
            for (int k = 0; k < 64; ++k) {
                stop |= static_cast<uint64_t>(in[k] < game::kBlank) << k;
                blank |= static_cast<uint64_t>(in[k] == game::kBlank) << k;
            }
#endif
            stops[w] = stop;
            blanks[w] = blank;
        }
        stops[count / 64] |= uint64_t{1} << (count % 64);
    }

    // The running sum of the advances in font, from byte first on, of the
    // padded bytes.
    void Sum(const uint8_t* bytes, size_t count, const FontTable& font, size_t first) {
        int32_t* sum = sums.data();
        int32_t total = 0;
        sum[first] = 0;
        // Four at a time: the padding holds the bytes past the end.
        for (size_t k = first; k < count; k += 4) {
            const int32_t a = font.letter[bytes[k]], b = font.letter[bytes[k + 1]];
            const int32_t c = font.letter[bytes[k + 2]], d = font.letter[bytes[k + 3]];
            sum[k + 1] = total + a;
            sum[k + 2] = total + a + b;
            sum[k + 3] = total + a + b + c;
            total += a + b + c + d;
            sum[k + 4] = total;
        }
    }

    // The first stop at or after byte from; the one past the end at the latest.
    size_t NextStop(size_t from) const {
        size_t w = from / 64;
        uint64_t bits = stops[w] & (~uint64_t{0} << (from % 64));
        while (bits == 0) bits = stops[++w];
        return w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    }
};

namespace {

// A string's bytes, blanks and running sum, as the second pass reads them.
struct Marked {
    const uint8_t* bytes;
    const int32_t* sums;
    const uint64_t* blanks;

    // The first byte in [from, end) that is a blank (blank) or a letter (not
    // blank); end when there is none.
    size_t Next(bool blank, size_t from, size_t end) const {
        if (from >= end) return end;
        const uint64_t flip = blank ? 0 : ~uint64_t{0};
        size_t w = from / 64;
        const size_t last = (end - 1) / 64;
        uint64_t bits = (blanks[w] ^ flip) & (~uint64_t{0} << (from % 64));
        while (bits == 0 && w < last) bits = blanks[++w] ^ flip;
        if (bits == 0) return end;
        return std::min(end, w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
    }

    // Where the word that holds byte at starts: after the last blank in
    // [from, at), or at from.
    size_t WordStart(size_t from, size_t at) const {
        if (at <= from) return from;
        size_t w = at / 64;
        const size_t first = from / 64;
        uint64_t bits = at % 64 ? blanks[w] & (~uint64_t{0} >> (64 - at % 64)) : 0;
        while (bits == 0 && w > first) bits = blanks[--w];
        if (bits == 0) return from;
        return std::max(from, w * 64 + 64 - static_cast<size_t>(__builtin_clzll(bits)));
    }
};

struct EndedLine {
    int line;
    int width;
    int tooWide;
    int limit;
};

// A line's problem and the line, kept out of line: the run's state stays in
// registers.
__attribute__((noinline)) void EndOfLine(std::vector<LayoutProblem>& problems,
                                         std::vector<LayoutLine>* lines, EndedLine ended) {
    if (ended.tooWide > 0)
        problems.push_back(
            {LayoutProblem::Kind::WordTooWide, ended.line, ended.tooWide, ended.limit});
    else if (ended.width > ended.limit)
        problems.push_back(
            {LayoutProblem::Kind::LinePastWindow, ended.line, ended.width, ended.limit});
    if (lines) {
        lines->emplace_back();
        lines->back().width = ended.width;
    }
}

// One string's measured layout: the engine's steps without glyphs or
// frames, each line's problem found when the line ends.
class MeasureRun {
public:
    MeasureRun(const FontTable* font, int areaWidth, int placeholderWidth,
               std::vector<LayoutProblem>& problems, std::vector<LayoutLine>* lines)
        : font_(font),
          areaWidth_(areaWidth),
          placeholderWidth_(std::max(0, placeholderWidth)),
          problems_(problems),
          lines_(lines) {}

    void SetFont(const FontTable* font) { font_ = font; }
    int Pen() const { return pen_; }

    void EndLine() { EndOfLine(problems_, lines_, {line_, width_, tooWide_, areaWidth_}); }

    void NewLine() { NewLineIf(true); }

    // A word of width pixels (none when 0): the wrap, then the pen.
    void Word(int width) {
        const bool some = width > 0;
        NewLineIf(some & (pen_ > 0) & (pen_ + width > areaWidth_));
        tooWide_ = std::max(tooWide_, width > areaWidth_ ? width : 0);
        pen_ += width;
        width_ = std::max(width_, pen_);
        wrapped_ &= !some;
        drawnOnLine_ |= some;
    }

    // A blank that would start a line after a wrap is not drawn.
    void Blank() {
        const int width = font_->advance[game::kBlank];
        const bool wrap = (pen_ > 0) & (pen_ + width > areaWidth_);
        NewLineIf(wrap);
        wrapped_ |= wrap;
        const bool drawn = !(wrapped_ & (pen_ == 0));
        pen_ += drawn ? width : 0;
        width_ = std::max(width_, pen_);
        wrapped_ &= !drawn;
        drawnOnLine_ |= drawn;
    }

    // The letters and blanks of [from, at), the stretch up to the next code
    // or dictionary word, after a word of width word begun before it: lays
    // out every word the stretch ends and returns the width of the one it
    // leaves open.
    int Stretch(const Marked& text, size_t from, size_t at, int word) {
        const int32_t* sums = text.sums;
        const size_t first = text.Next(true, from, at);
        const bool blank = first < at;
        const size_t open = text.WordStart(first, at);
        Word(blank ? word + sums[first] - sums[from] : 0);
        // Mostly the words between fit on the line as they are.
        const int middle = sums[open] - sums[first];
        if (!(wrapped_ & (pen_ == 0)) & (pen_ + middle <= areaWidth_))
            Move(middle);
        else
            Fill(text, first, open);
        return blank ? sums[at] - sums[open] : word + sums[at] - sums[from];
    }

    void Placeholder() {
        pen_ += placeholderWidth_;
        width_ = std::max(width_, pen_);
        wrapped_ = false;
        drawnOnLine_ = true;
    }

    void ClearLine() {
        drawnOnLine_ = false;
        pen_ = 0;
    }

    // The window starts empty on a line of its own.
    // As the drawn layout: a line measured on, even one cleared since, ends
    // against the window it was measured in.
    void ClearWindow() {
        if (drawnOnLine_ | (pen_ > 0) | (width_ > 0) | (tooWide_ > 0)) NewLine();
    }
    void OpenWindow(int areaWidth) {
        ClearWindow();
        areaWidth_ = areaWidth;
    }

private:
    // Blanks and whole words, [k, end): as many as fit on the line at once.
    void Fill(const Marked& text, size_t k, size_t end) {
        const int32_t* sums = text.sums;
        while (k < end) {
            // The blanks after a wrap are not drawn.
            if (wrapped_ & (pen_ == 0)) k = text.Next(false, k, end);
            if (k >= end) return;
            // sums[j] past limit: byte j - 1 ends past the text area.
            const int32_t limit = areaWidth_ - pen_ + sums[k];
            if (sums[end] <= limit) {
                Move(sums[end] - sums[k]);
                return;
            }
            const size_t past = FirstPast(sums, k, end, limit);
            if (text.bytes[past] == game::kBlank) {
                Move(sums[past] - sums[k]);
                if (pen_ > 0) {
                    NewLineIf(true);
                    wrapped_ = true;
                } else {
                    Move(sums[past + 1] - sums[past]);  // wider than the area, at its start
                }
                k = past + 1;
                continue;
            }
            const size_t start = text.WordStart(k, past);
            Move(sums[start] - sums[k]);
            k = start;
            if (pen_ > 0) {
                NewLineIf(true);
                continue;
            }
            // A word wider than the text area, alone on its line.
            const size_t wordEnd = text.Next(true, past, end);
            const int width = sums[wordEnd] - sums[start];
            tooWide_ = std::max(tooWide_, width);
            Move(width);
            k = wordEnd;
        }
    }

    // The first byte of [k, end) whose sum past it is past limit, which
    // sums[end] is.
    static size_t FirstPast(const int32_t* sums, size_t k, size_t end, int32_t limit) {
        const int32_t* base = sums + k + 1;
        size_t n = end - k;
        while (n > 1) {
            const size_t half = n / 2;
            base = base[half - 1] > limit ? base : base + half;
            n -= half;
        }
        return static_cast<size_t>(base - sums) - 1;
    }

    // Draws width pixels of blanks and words that fit.
    void Move(int width) {
        const bool some = width > 0;
        pen_ += width;
        width_ = std::max(width_, pen_);
        wrapped_ &= !some;
        drawnOnLine_ |= some;
    }

    // Starts a new line when wrap; without a branch but for the rare line
    // with a problem (and the lines kept for LayOutBytes).
    void NewLineIf(bool wrap) {
        if (wrap & ((tooWide_ > 0) | (width_ > areaWidth_) | (lines_ != nullptr))) EndLine();
        const int keep = wrap ? 0 : -1;
        line_ += wrap;
        pen_ &= keep;
        width_ &= keep;
        tooWide_ &= keep;
        drawnOnLine_ &= !wrap;
        wrapped_ &= !wrap;
    }

    const FontTable* font_;
    int areaWidth_;
    int placeholderWidth_;
    std::vector<LayoutProblem>& problems_;
    std::vector<LayoutLine>* lines_;
    int line_ = 1;
    int pen_ = 0;
    int width_ = 0;         // the furthest the pen got on the line
    int tooWide_ = 0;       // the line's widest word too wide for it, or 0
    bool wrapped_ = false;  // the line was started by a wrap and nothing is drawn on it yet
    bool drawnOnLine_ = false;
};

}  // namespace

LayoutMeasure::LayoutMeasure(const LayoutSource& source, const LayoutOptions& options)
    : source_(source),
      placeholderWidth_(options.placeholderWidth),
      font_(options.font),
      tables_(std::make_unique<Tables>()) {
    if (options.window >= 0 && static_cast<size_t>(options.window) < source.windows.size())
        areaWidth_ = source.windows[static_cast<size_t>(options.window)].TextWidth();
}

LayoutMeasure::~LayoutMeasure() = default;

void LayoutMeasure::Measure(const uint8_t* bytes, size_t count,
                            std::vector<LayoutProblem>& problems, std::vector<LayoutLine>* lines) {
    Tables& tables = *tables_;
    const CodeSteps& steps = Steps();
    FontTable* font = tables.Font(source_.fonts, font_);
    bytes = tables.Pad(bytes, count);
    tables.MarkStops(bytes, count);
    tables.Sum(bytes, count, *font, 0);
    const Marked text{bytes, tables.sums.data(), tables.blanks.data()};
    MeasureRun run(font, areaWidth_, placeholderWidth_, problems, lines);
    size_t from = 0;  // the first letter after the last stop
    int word = 0;     // the width of the word so far
    for (;;) {
        const size_t at = tables.NextStop(from);
        word = run.Stretch(text, from, at, word);
        if (at >= count) break;
        const uint8_t b = bytes[at];
        const size_t left = count - at - 1;  // the bytes after it
        const uint8_t next = left > 0 ? bytes[at + 1] : 0;
        const CodeStep step = steps.Of(b, next);
        if (step.need > left) break;
        from = at + 1 + step.after;
        const bool isWord = step.action == CodeAction::Word;
        const size_t entry = isWord ? static_cast<size_t>((b - 0x15) * 256 + next) : 0;
        const int16_t width = Tables::WordWidth(*font, source_.dictionary, entry);
        if (isWord & (width < 0)) {
            // A blank inside the word ends the word so far and is laid out.
            const char* letters = source_.dictionary[entry];
            for (int k = 0; k < kDictionaryWordSize - 1 && letters[k]; ++k) {
                const uint8_t letter = static_cast<uint8_t>(letters[k] + 0x30);
                if (letter == game::kBlank) {
                    run.Word(word);
                    word = 0;
                    run.Blank();
                } else {
                    word += font->advance[letter];
                }
            }
            continue;
        }
        // A dictionary word goes on with the word; a code ends it.
        run.Word(isWord ? 0 : word);
        word = isWord ? word + width : 0;
        if (step.action < CodeAction::NewLine) continue;
        if (step.action == CodeAction::End) break;
        switch (step.action) {
            case CodeAction::None:
            case CodeAction::Word:
            case CodeAction::End:
                break;
            case CodeAction::NewLine:
                run.NewLine();
                break;
            case CodeAction::LineUnlessStart:
                if (run.Pen() > 0) run.NewLine();
                break;
            case CodeAction::ClearLine:
                run.ClearLine();
                break;
            case CodeAction::ClearWindow:
                run.ClearWindow();
                break;
            case CodeAction::OpenWindow:
                if (bytes[at + 2] < source_.windows.size())
                    run.OpenWindow(source_.windows[bytes[at + 2]].TextWidth());
                break;
            case CodeAction::MainFont:
            case CodeAction::SaturnFont: {
                FontTable* next = tables.Font(source_.fonts, step.action == CodeAction::MainFont
                                                                 ? game::FontId::Main
                                                                 : game::FontId::Saturn);
                if (next != font) {
                    font = next;
                    run.SetFont(font);
                    tables.Sum(bytes, count, *font, from);
                }
                break;
            }
            case CodeAction::Placeholder:
                run.Placeholder();
                break;
        }
    }
    run.Word(word);
    run.EndLine();
}

std::string LayoutProblem::Describe() const {
    const std::string holds = "; the window holds " + std::to_string(limit) + ".";
    if (kind == Kind::WordTooWide)
        return "Line " + std::to_string(line) + " holds a word of " + std::to_string(pixels) +
               " pixels" + holds;
    return "Line " + std::to_string(line) + " is " + std::to_string(pixels) + " pixels" + holds;
}

TextLayout LayOutBytes(const LayoutSource& source, const uint8_t* bytes, size_t count,
                       const LayoutOptions& options) {
    TextLayout layout;
    if (!options.frames) {
        LayoutMeasure(source, options).Measure(bytes, count, layout.problems, &layout.lines);
        return layout;
    }
    // One buffer for every string laid out on this thread.
    thread_local std::vector<Token> scratch;
    if (scratch.size() < count * 12) scratch.resize(count * 12);
    Token* const tokens = scratch.data();
    const size_t made = Tokenize(source.dictionary, bytes, count, tokens);
    Engine engine(source, options, layout);
    engine.Run(tokens, made);
    return layout;
}

TextLayout LayOutEditText(const LayoutSource& source, const char* text, const CharTable* table,
                          const LayoutOptions& options) {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    EncodeText(text, bytes, count, table);
    return LayOutBytes(source, bytes.data(), std::min(bytes.size(), static_cast<size_t>(count)),
                       options);
}

}  // namespace qm
