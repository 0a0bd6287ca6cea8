#include "text/TextLayout.h"

#include <algorithm>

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

    // Run straight from the bytes, for a layout without glyphs: words are
    // measured where they lie, dictionary words through their letters.
    // False, with the layout to be thrown away, at a dictionary word that
    // holds a blank (it would split a word): the tokens take that string.
    bool RunBytes(const Dictionary& dictionary, const uint8_t* bytes, size_t count) {
        size_t i = 0;
        while (i < count) {
            const uint8_t b = bytes[i];
            if (b == game::kBlank) {
                Blank(b);
                ++i;
                continue;
            }
            if (b > game::kBlank || (b >= 0x15 && b <= 0x17)) {
                int width = 0, letters = 0;
                bool stop = false;
                while (i < count) {
                    const uint8_t c = bytes[i];
                    if (c > game::kBlank) {
                        width += Advance(c);
                        ++letters;
                        ++i;
                    } else if (c >= 0x15 && c <= 0x17) {
                        if (i + 1 >= count) {
                            stop = true;
                            break;
                        }
                        const char* word =
                            dictionary[static_cast<size_t>((c - 0x15) * 256 + bytes[i + 1])];
                        for (int k = 0; k < kDictionaryWordSize - 1 && word[k]; ++k) {
                            const uint8_t letter = static_cast<uint8_t>(word[k] + 0x30);
                            if (letter == game::kBlank) return false;
                            width += Advance(letter);
                            ++letters;
                        }
                        i += 2;
                    } else {
                        break;
                    }
                }
                if (letters > 0) MeasuredWord(width);
                if (stop) break;
                continue;
            }
            if (b == game::kEnd) break;
            const size_t length = CodeLength(bytes + i, count - i);
            if (length == 0) break;
            Code({true, b, length > 1 ? bytes[i + 1] : uint8_t{0},
                  length > 2 ? bytes[i + 2] : uint8_t{0}});
            i += length;
        }
        Finish();
        return true;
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
        if (!options_.frames) {
            MeasuredWord(width);
            return end;
        }
        WrapFor(width);
        if (width > areaWidth_) tooWide_.back() = std::max(tooWide_.back(), width);
        for (size_t t = first; t < end; ++t) Draw(tokens[t].byte);
        return end;
    }

    // A word of width pixels, without its glyphs: the wrap, then the pen.
    void MeasuredWord(int width) {
        WrapFor(width);
        if (width > areaWidth_) tooWide_.back() = std::max(tooWide_.back(), width);
        pen_ += width;
        Line().width = std::max(Line().width, pen_);
        wrapped_ = false;
        drawnOnLine_ = dirty_ = true;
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

std::string LayoutProblem::Describe() const {
    const std::string holds = "; the window holds " + std::to_string(limit) + ".";
    if (kind == Kind::WordTooWide)
        return "Line " + std::to_string(line) + " holds a word of " + std::to_string(pixels) +
               " pixels" + holds;
    return "Line " + std::to_string(line) + " is " + std::to_string(pixels) + " pixels" + holds;
}

TextLayout LayOutBytes(const LayoutSource& source, const uint8_t* bytes, size_t count,
                       const LayoutOptions& options) {
    if (!options.frames) {
        TextLayout layout;
        Engine engine(source, options, layout);
        if (engine.RunBytes(source.dictionary, bytes, count)) return layout;
    }
    // One buffer for every string laid out on this thread: the fit check
    // lays out thousands.
    thread_local std::vector<Token> scratch;
    if (scratch.size() < count * 12) scratch.resize(count * 12);
    Token* const tokens = scratch.data();
    const size_t made = Tokenize(source.dictionary, bytes, count, tokens);
    TextLayout layout;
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
