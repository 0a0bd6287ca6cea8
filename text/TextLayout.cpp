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
            const char* word = dictionary[static_cast<size_t>((b - 0x15) * 256 + bytes[i + 1])];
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
        if (!limits_.empty()) limits_.back() = areaWidth_;
    }

    // The window starts empty on a line of its own.
    void ClearWindow() {
        CloseFrame(false);
        if (drawnOnLine_ || pen_ > 0) StartLine();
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
// first, without branches, adds up the letters' advances (a running sum, so
// that any word's width is one subtraction) and marks the bytes that are no
// letter; the second goes from mark to mark, and the steps of a word and a
// blank (a wrap or not) are made without branches too.

namespace {

// A dictionary word's width before it is worked out, and for one that holds
// a blank (which splits the word it is in).
constexpr int16_t kUnmeasured = -1;
constexpr int16_t kSplitWord = -2;

bool IsDictionaryByte(uint8_t b) { return b >= 0x15 && b <= 0x17; }

struct FontTable {
    bool built = false;
    int32_t letter[256];   // a character byte's advance, 0 for a byte that is none
    int16_t advance[256];  // any byte as a letter: a dictionary word's may be below 50
    int16_t words[kDictionaryEntries];
};

// What a code does to the layout without frames.
enum class CodeAction : uint8_t {
    None,
    NewLine,
    LineUnlessStart,
    ClearLine,
    ClearWindow,
    OpenWindow,
    MainFont,
    SaturnFont,
    Placeholder,
};

struct CodeStep {
    uint16_t length = 1;  // the bytes it takes, itself included, as CodeLength counts them
    CodeAction action = CodeAction::None;
};

// Every code's step, by its byte (and sub-code), made once from the
// control-code table, which never changes.
struct CodeSteps {
    CodeStep plain[256];
    CodeStep sub[8][256];  // codes 18 to 1F

    CodeSteps() {
        // Room for the longest code: a code's arguments are counted in a byte.
        uint8_t bytes[2 + 256] = {};
        for (int code = 0; code < game::kFirstCharacter; ++code) {
            bytes[0] = static_cast<uint8_t>(code);
            if (!HasSubCode(bytes[0])) {
                plain[code].length = static_cast<uint16_t>(CodeLength(bytes, sizeof bytes));
                plain[code].action = PlainAction(bytes[0]);
                continue;
            }
            for (int s = 0; s < 256; ++s) {
                bytes[1] = static_cast<uint8_t>(s);
                CodeStep& step = sub[code - 0x18][s];
                step.length = static_cast<uint16_t>(CodeLength(bytes, sizeof bytes));
                step.action = SubAction(bytes[0], bytes[1]);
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
    std::vector<int32_t> sums;    // sums[k]: the advances of the letters before byte k
    std::vector<uint64_t> stops;  // a bit for each byte that is no letter, and one past the end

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
            table.letter[b] = b > game::kBlank ? table.advance[b] : 0;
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

    void MarkStops(const uint8_t* bytes, size_t count) {
        stops.assign(count / 64 + 1, 0);
        size_t k = 0;
#if defined(__SSE2__)
        // A byte is no letter when it is at most a blank (50).
        const __m128i blank = _mm_set1_epi8(static_cast<char>(game::kBlank));
        for (; k + 16 <= count; k += 16) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
            const __m128i stop = _mm_cmpeq_epi8(_mm_min_epu8(in, blank), in);
            stops[k / 64] |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(stop)))
                             << (k % 64);
        }
#endif
        for (; k < count; ++k)
            stops[k / 64] |= static_cast<uint64_t>(bytes[k] <= game::kBlank) << (k % 64);
        stops[count / 64] |= uint64_t{1} << (count % 64);
    }

    // The running sum of the advances in font, from byte first on.
    void Sum(const uint8_t* bytes, size_t count, const FontTable& font, size_t first) {
        if (sums.size() < count + 1) sums.resize(count + 1);
        int32_t* sum = sums.data();
        int32_t total = 0;
        sum[first] = 0;
        for (size_t k = first; k < count; ++k) {
            total += font.letter[bytes[k]];
            sum[k + 1] = total;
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
    void ClearWindow() {
        if (drawnOnLine_ || pen_ > 0) NewLine();
    }
    void OpenWindow(int areaWidth) {
        areaWidth_ = areaWidth;
        ClearWindow();
    }

private:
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
    tables.MarkStops(bytes, count);
    tables.Sum(bytes, count, *font, 0);
    const int32_t* sums = tables.sums.data();
    MeasureRun run(font, areaWidth_, placeholderWidth_, problems, lines);
    size_t from = 0;  // the first letter after the last stop
    int word = 0;     // the width of the word so far
    for (;;) {
        const size_t at = tables.NextStop(from);
        word += sums[at] - sums[from];
        if (at >= count) break;
        const uint8_t b = bytes[at];
        if (b == game::kBlank) {
            run.Word(word);
            word = 0;
            run.Blank();
            from = at + 1;
            continue;
        }
        if (IsDictionaryByte(b)) {
            if (at + 1 >= count) break;
            const size_t entry = static_cast<size_t>((b - 0x15) * 256 + bytes[at + 1]);
            from = at + 2;
            const int16_t width = Tables::WordWidth(*font, source_.dictionary, entry);
            if (width >= 0) {
                word += width;
                continue;
            }
            // A blank inside the word ends the word so far and is laid out.
            const char* text = source_.dictionary[entry];
            for (int k = 0; k < kDictionaryWordSize - 1 && text[k]; ++k) {
                const uint8_t letter = static_cast<uint8_t>(text[k] + 0x30);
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
        // A code ends the word.
        run.Word(word);
        word = 0;
        if (b == game::kEnd) break;
        const size_t left = count - at;
        if (HasSubCode(b) && left < 2) break;
        const CodeStep step = HasSubCode(b) ? steps.sub[b - 0x18][bytes[at + 1]] : steps.plain[b];
        if (step.length == 0 || step.length > left) break;
        from = at + step.length;
        switch (step.action) {
            case CodeAction::None:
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
