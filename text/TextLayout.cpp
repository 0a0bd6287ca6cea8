#include "text/TextLayout.h"

#include <algorithm>
#include <array>
#include <iterator>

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

namespace {

// A byte's class in the measured scan: a character byte's entry is its
// advance (at least 1 pixel), the others one of these.
constexpr int16_t kBlankClass = -1;
constexpr int16_t kDictionaryClass = -2;
constexpr int16_t kCodeClass = -3;
// A dictionary word's entry before its width is worked out, and for one
// that holds a blank (which splits the word it is in).
constexpr int16_t kUnmeasured = -1;
constexpr int16_t kSplitWord = -2;

struct FontTable {
    bool built = false;
    int16_t scan[256];     // the advance of a character byte, or the byte's class
    int16_t advance[256];  // any byte as a letter: a dictionary word's may be below 50
    int16_t words[kDictionaryEntries];
};

}  // namespace

struct LayoutMeasure::Tables {
    std::array<FontTable, game::kFontCount> fonts;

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
            if (b > game::kBlank)
                table.scan[b] = table.advance[b];
            else if (b == game::kBlank)
                table.scan[b] = kBlankClass;
            else if (b >= 0x15 && b <= 0x17)
                table.scan[b] = kDictionaryClass;
            else
                table.scan[b] = kCodeClass;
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
};

namespace {

// One string's measured layout: the same steps as the engine's without
// glyphs or frames, each line's problem found when the line ends.
class MeasureRun {
public:
    MeasureRun(FontTable* font, int areaWidth, int placeholderWidth,
               std::vector<LayoutProblem>& problems, std::vector<LayoutLine>* lines)
        : font_(font),
          areaWidth_(areaWidth),
          placeholderWidth_(std::max(0, placeholderWidth)),
          problems_(problems),
          lines_(lines) {}

    void SetFont(FontTable* font) { font_ = font; }
    FontTable& Font() const { return *font_; }
    int Pen() const { return pen_; }

    void EndLine() {
        if (tooWide_ > 0)
            problems_.push_back({LayoutProblem::Kind::WordTooWide, line_, tooWide_, areaWidth_});
        else if (width_ > areaWidth_)
            problems_.push_back({LayoutProblem::Kind::LinePastWindow, line_, width_, areaWidth_});
        if (lines_) {
            lines_->emplace_back();
            lines_->back().width = width_;
        }
    }

    void NewLine() {
        EndLine();
        ++line_;
        pen_ = width_ = tooWide_ = 0;
        drawnOnLine_ = wrapped_ = false;
    }

    void Word(int width) {
        if (pen_ > 0 && pen_ + width > areaWidth_) NewLine();
        if (width > areaWidth_) tooWide_ = std::max(tooWide_, width);
        Moved(width);
    }

    void Blank() {
        const int width = font_->advance[game::kBlank];
        if (pen_ > 0 && pen_ + width > areaWidth_) {
            NewLine();
            wrapped_ = true;
        }
        if (wrapped_ && pen_ == 0) return;
        Moved(width);
    }

    void Placeholder() { Moved(placeholderWidth_); }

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
    void Moved(int width) {
        pen_ += width;
        width_ = std::max(width_, pen_);
        wrapped_ = false;
        drawnOnLine_ = true;
    }

    FontTable* font_;
    int areaWidth_;
    int placeholderWidth_;
    std::vector<LayoutProblem>& problems_;
    std::vector<LayoutLine>* lines_;
    int line_ = 1;
    int pen_ = 0;
    int width_ = 0;    // the furthest the pen got on the line
    int tooWide_ = 0;  // the line's widest word too wide for it, or 0
    bool wrapped_ = false;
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
    MeasureRun run(tables_->Font(source_.fonts, font_), areaWidth_, placeholderWidth_, problems,
                   lines);
    size_t i = 0;
    while (i < count) {
        const int16_t first = run.Font().scan[bytes[i]];
        if (first == kBlankClass) {
            run.Blank();
            ++i;
            continue;
        }
        if (first == kCodeClass) {
            const uint8_t b = bytes[i];
            if (b == game::kEnd) break;
            const size_t length = CodeLength(bytes + i, count - i);
            if (length == 0) break;
            const uint8_t sub = length > 1 ? bytes[i + 1] : 0;
            switch (b) {
                case game::kNewLine:
                    run.NewLine();
                    break;
                case game::kLineUnlessStart:
                    if (run.Pen() > 0) run.NewLine();
                    break;
                case game::kClearLine:
                    run.ClearLine();
                    break;
                case game::kWindowCode:
                    if (sub == game::kClearWindow) {
                        run.ClearWindow();
                    } else if (sub == game::kOpenWindow && length > 2 &&
                               bytes[i + 2] < source_.windows.size()) {
                        run.OpenWindow(source_.windows[bytes[i + 2]].TextWidth());
                    }
                    break;
                case game::kFontCode:
                    if (sub == game::kMainFont)
                        run.SetFont(tables_->Font(source_.fonts, game::FontId::Main));
                    if (sub == game::kSaturnFont)
                        run.SetFont(tables_->Font(source_.fonts, game::FontId::Saturn));
                    break;
                default:
                    if (IsInsertCode(b, sub)) run.Placeholder();
                    break;
            }
            i += length;
            continue;
        }
        // A word: characters and dictionary words up to a blank or a code.
        FontTable& font = run.Font();
        int width = 0;
        bool cut = false;  // a dictionary reference without its second byte
        for (;;) {
            int16_t a = 0;
            while (i < count && (a = font.scan[bytes[i]]) > 0) {
                width += a;
                ++i;
            }
            if (i >= count || a != kDictionaryClass) break;
            if (i + 1 >= count) {
                cut = true;
                break;
            }
            const size_t entry = static_cast<size_t>((bytes[i] - 0x15) * 256 + bytes[i + 1]);
            i += 2;
            const int16_t w = Tables::WordWidth(font, source_.dictionary, entry);
            if (w >= 0) {
                width += w;
                continue;
            }
            // A blank inside the word ends the word so far and is laid out.
            const char* text = source_.dictionary[entry];
            for (int k = 0; k < kDictionaryWordSize - 1 && text[k]; ++k) {
                const uint8_t letter = static_cast<uint8_t>(text[k] + 0x30);
                if (letter == game::kBlank) {
                    if (width > 0) run.Word(width);
                    width = 0;
                    run.Blank();
                } else {
                    width += font.advance[letter];
                }
            }
        }
        // Every letter moves the pen, so a word of no width has no letters.
        if (width > 0) run.Word(width);
        if (cut) break;
    }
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
