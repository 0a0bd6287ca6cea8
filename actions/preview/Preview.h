#pragma once
// The text as the game would draw it: the image's fonts and windows, a
// listing row's string (or the edit box's text) laid out in them, drawn at
// 2x as the game's windows, and the whole listing's fit check. The layout
// is a model of the game's text engine (text/TextLayout.h); nothing here
// writes the image.

#include <cstdint>
#include <string>
#include <vector>

#include "actions/Session.h"
#include "actions/preview/Picture.h"
#include "rom/GameData.h"
#include "rom/Result.h"
#include "text/TextLayout.h"

namespace qm {

// What the preview reads of an image once: its five fonts and 53 windows.
struct PreviewData {
    Fonts fonts;
    std::vector<Window> windows;
};

// ReadFonts and ReadWindows on the session's image (the program's images
// carry the copier header); the first failure's reason.
[[nodiscard]] Valued<PreviewData> LoadPreviewData(RomImage& image);

// The layout's source: data's fonts and windows, the session's dictionary
// (loaded by the listing's fill). Both must outlive the layouts made of it.
LayoutSource SourceOf(const PreviewData& data, const Session& session);

// The bytes of row's string, up to and including its END OF STRING, as the
// listing sizes it; a row outside the listing or a string outside the file
// is refused. The listing must be filled.
[[nodiscard]] Valued<std::vector<uint8_t>> ReadRowBytes(Session& session, int row);

[[nodiscard]] Valued<TextLayout> LayOutRow(Session& session, const PreviewData& data, int row,
                                           const LayoutOptions& options);
// The edit box's text through the session's character table.
TextLayout LayOutEditBox(const Session& session, const PreviewData& data, const std::string& text,
                         const LayoutOptions& options);

// ---- the picture ----

constexpr int kPreviewFrameGap = 8;        // pixels between frames, before scaling
constexpr int kPreviewWindowLimit = 64;    // tiles a side the preview draws
constexpr int kPreviewHeightLimit = 4096;  // pixels of the picture, after scaling

struct PreviewColours {
    Rgb page{0xFF, 0xFF, 0xFF};        // around the windows
    Rgb background{0x18, 0x18, 0x38};  // the window
    Rgb border{0xE8, 0xE8, 0xF0};
    Rgb text{0xF8, 0xF8, 0xF8};
    Rgb placeholder{0x90, 0x90, 0xB0};  // inserted text
};

// Each of layout's frames as its window, one below the other, at scale
// (game::kPreviewScale): the window's background and border, its lines'
// glyphs in their fonts, a box for a glyph past its font, a bar for
// inserted text, the prompt at a wait. A layout without frames draws
// window (its first) empty. A window larger than kPreviewWindowLimit tiles
// is refused; frames past kPreviewHeightLimit are left out, and the
// message (ok) says how many.
[[nodiscard]] Valued<Picture> DrawPreview(const TextLayout& layout, const PreviewData& data,
                                          int window, int scale = game::kPreviewScale,
                                          const PreviewColours& colours = {});

// ---- the fit check ----

struct FitProblem {
    int row = 0;
    LayoutProblem problem;
};

struct FitCheck {
    std::vector<FitProblem> problems;  // in row order, then line order
    int rows = 0;                      // rows laid out
    std::vector<int> unreadable;       // rows whose string lies outside the file
};

// Every row of the session's filled listing laid out (options.frames is
// ignored: no frames are kept). sizes, when given, holds each row's string
// size as FillListing measured it, so that no string is walked again.
FitCheck CheckListingFit(Session& session, const PreviewData& data, LayoutOptions options,
                         const std::vector<int32_t>* sizes = nullptr);

}  // namespace qm
