/*
 * Turns listing rows or edit box text into laid-out frames, paints those frames into a Picture,
 * and checks a whole listing for text that does not fit. LoadPreviewData comes first, because
 * layout, drawing and checking all take the fonts and windows it reads. A single row goes from
 * ReadRowBytes through LayOutRow to DrawPreview, which sizes the picture and then paints frame by
 * frame. CheckListingFit takes another path: it gathers the strings' bytes on the calling thread,
 * then measures them on several threads that share only read-only input.
 */
#include "actions/preview/Preview.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "actions/Format.h"
#include "actions/listing/Listing.h"
#include "text/StringWalk.h"

namespace qm {
namespace {

constexpr const char* kPreviewCaption = "In-Game Preview";

// The rows of a glyph's drawn mark (a box, inserted text) for a font height.
int MarkTop(int height) { return height >= 16 ? 3 : 1; }
// Both rows are inclusive: a font 16 or more high is marked on rows 3 to 12, a lower one on rows 1
// to 6.
int MarkBottom(int height) { return height >= 16 ? 12 : 6; }

// Maps unscaled window coordinates to picture pixels. The origin is already scaled: with scale 3
// and origin (0, 30), Dot(2, 4) fills the 3 x 3 square at (6, 42). It keeps a reference, so the
// picture must outlive it.
class Painter {
public:
    Painter(Picture& picture, int scale, int originX, int originY)
        : picture_(picture), scale_(scale), x0_(originX), y0_(originY) {}
    void Dot(int x, int y, Rgb colour) {
        picture_.Fill(x0_ + x * scale_, y0_ + y * scale_, scale_, scale_, colour);
    }
    void Box(int x, int y, int w, int h, Rgb colour) {
        picture_.Fill(x0_ + x * scale_, y0_ + y * scale_, w * scale_, h * scale_, colour);
    }

private:
    Picture& picture_;
    int scale_;
    int x0_, y0_;
};

}  // namespace

Valued<PreviewData> LoadPreviewData(RomImage& image) {
    Valued<PreviewData> result;
    result.caption = kPreviewCaption;
    Valued<Fonts> fonts = ReadFonts(image);
    if (!fonts.ok) {
        result.message = fonts.message;
        return result;
    }
    Valued<std::vector<Window>> windows = ReadWindows(image);
    if (!windows.ok) {
        result.message = windows.message;
        return result;
    }
    // Filled only once both reads have succeeded, so a failed result never carries fonts without
    // windows.
    result.value.fonts = std::move(fonts.value);
    result.value.windows = std::move(windows.value);
    result.ok = true;
    return result;
}

LayoutSource SourceOf(const PreviewData& data, const Session& session) {
    return {data.fonts, data.windows, session.TextDictionary};
}

// Finds the row's string through its pointer, lets WalkString measure it and reads that many
// bytes. A bad row, a pointer outside the image and a failed read each give a message and no
// bytes.
Valued<std::vector<uint8_t>> ReadRowBytes(Session& session, int row) {
    Valued<std::vector<uint8_t>> result;
    result.caption = kPreviewCaption;
    const TextEntry* entry = EntryAt(session, row);
    if (!entry) {
        result.message = "Row " + std::to_string(row) + " is outside the listing.";
        return result;
    }
    RomImage& image = *session.image;
    const long fileSize = image.Size();
    const std::optional<FileOffset> at = ImageLayout{fileSize}.ToFile(entry->pointer);
    if (!at) {
        result.message =
            Format("Row %d's string at $%06X lies outside the image (%ld bytes).", row,
                   static_cast<unsigned>(entry->pointer.value()) & 0xFFFFFFu, fileSize);
        return result;
    }
    const int64_t offset = at->value();
    const int32_t size = WalkString(image, static_cast<int32_t>(offset));
    // A negative size becomes 0 and a string running past the end is cut there: at offset 1000 in
    // a file of 1010 bytes, a size of 25 gives 10.
    const size_t count =
        static_cast<size_t>(std::min<int64_t>(std::max<int32_t>(size, 0), fileSize - offset));
    result.value.resize(count);
    if (!ReadImageRange(image, offset, count, result.value.data())) {
        result.message = "Row " + std::to_string(row) + "'s string cannot be read.";
        result.value.clear();
        return result;
    }
    result.ok = true;
    return result;
}

Valued<TextLayout> LayOutRow(Session& session, const PreviewData& data, int row,
                             const LayoutOptions& options) {
    Valued<TextLayout> result;
    Valued<std::vector<uint8_t>> bytes = ReadRowBytes(session, row);
    if (!bytes.ok) {
        // The caption travels with the message, so the failure shows under the same title as when
        // ReadRowBytes is called directly.
        result.message = std::move(bytes.message);
        result.caption = std::move(bytes.caption);
        return result;
    }
    result.value = LayOutBytes(SourceOf(data, session), bytes.value, options);
    result.ok = true;
    return result;
}

TextLayout LayOutEditBox(const Session& session, const PreviewData& data, const std::string& text,
                         const LayoutOptions& options) {
    // Only a pointer is passed, without a length, so the text ends at its first zero byte.
    return LayOutEditText(SourceOf(data, session), text.c_str(), session.Table.get(), options);
}

namespace {

// One frame of the picture: the window, its lines of glyphs and the prompt.
void DrawFrame(Picture& picture, int scale, int top, const LayoutFrame& frame,
               const PreviewData& data, const PreviewColours& colours) {
    // Indexed without a check: DrawPreview has already refused any frame whose window is outside
    // the table.
    const Window& w = data.windows[static_cast<size_t>(frame.window)];
    const int ww = w.width * game::kTileSize, wh = w.height * game::kTileSize;
    // top counts unscaled pixels, as does everything below; only the painter's origin has to be
    // scaled here.
    Painter paint(picture, scale, 0, top * scale);
    paint.Box(0, 0, ww, wh, colours.background);
    // The border is one pixel thick and set in by two: rows 2 and wh - 3, columns 2 and ww - 3.
    paint.Box(2, 2, ww - 4, 1, colours.border);
    paint.Box(2, wh - 3, ww - 4, 1, colours.border);
    paint.Box(2, 2, 1, wh - 4, colours.border);
    paint.Box(ww - 3, 2, 1, wh - 4, colours.border);
    const int textX = game::kTileSize, textY = game::kTileSize;
    // The test is "less than", so in a window 80 pixels wide column 78 is the last that text can
    // reach.
    const int clip = ww - 1;  // glyphs past the window's edge are not drawn
    for (size_t r = 0; r < frame.lines.size(); ++r) {
        const int lineY = textY + static_cast<int>(r) * game::kLineHeight;
        for (const PlacedGlyph& g : frame.lines[r].glyphs) {
            const Font& font = data.fonts[g.font];
            const int h = font.Height() > 0 ? font.Height() : game::kLineHeight;
            const int gx = textX + g.x;
            auto dot = [&](int x, int y, Rgb colour) {
                if (gx + x < clip) paint.Dot(gx + x, lineY + y, colour);
            };
            if (g.kind == PlacedGlyph::Kind::Glyph) {
                for (int y = 0; y < font.Height(); ++y)
                    for (int x = 0; x < font.CellWidth(); ++x)
                        if (font.Pixel(g.glyph, x, y)) dot(x, y, colours.text);
            } else if (g.kind == PlacedGlyph::Kind::Missing) {
                // The box covers columns 0 to kMissingGlyphWidth - 2, leaving the last column of
                // its width blank so that neighbouring boxes do not touch.
                const int right = kMissingGlyphWidth - 2;
                for (int y = MarkTop(h); y <= MarkBottom(h); ++y) {
                    dot(0, y, colours.text);
                    dot(right, y, colours.text);
                }
                for (int x = 0; x <= right; ++x) {
                    dot(x, MarkTop(h), colours.text);
                    dot(x, MarkBottom(h), colours.text);
                }
            } else {
                // A filled bar, two rows inside the mark's limits: rows 5 to 10 in a font 16 high,
                // 3 and 4 in a low one. Its last column stays blank too.
                for (int y = MarkTop(h) + 2; y <= MarkBottom(h) - 2; ++y)
                    for (int x = 0; x + 1 < g.width; ++x) dot(x, y, colours.placeholder);
            }
        }
    }
    if (frame.prompt) {
        // A triangle pointing down, in rows 7, 5, 3 and 1 pixels wide. It ends on row wh - 4, just
        // above the bottom border.
        const int cx = ww / 2, py = wh - 7;
        for (int row = 0; row < 4; ++row)
            paint.Box(cx - 3 + row, py + row, 7 - 2 * row, 1, colours.text);
    }
}

}  // namespace

// Works in two passes: the first checks windows and adds up the size, the second paints exactly
// the frames the first one counted. Frames beyond the height limit are left out rather than
// refused.
Valued<Picture> DrawPreview(const TextLayout& layout, const PreviewData& data, int window,
                            int scale, const PreviewColours& colours) {
    Valued<Picture> result;
    result.caption = kPreviewCaption;
    // Out-of-range scales are pulled in rather than refused: 0 draws at 1, 20 at 8.
    scale = std::clamp(scale, 1, 8);
    std::vector<LayoutFrame> empty;
    // A layout without frames still shows a window, an empty one. This is the only use of the
    // window parameter; otherwise each frame names its own.
    if (layout.frames.empty()) {
        empty.emplace_back();
        empty.back().window = window;
    }
    const std::vector<LayoutFrame>& frames = layout.frames.empty() ? empty : layout.frames;
    // The windows' sizes first: what is refused is refused before anything is drawn.
    int width = 0, height = 0;
    size_t drawn = 0;
    for (const LayoutFrame& frame : frames) {
        if (frame.window < 0 || static_cast<size_t>(frame.window) >= data.windows.size()) {
            result.message = "Window " + std::to_string(frame.window) +
                             " is not in the window table (0 to " +
                             std::to_string(data.windows.size() - 1) + ").";
            return result;
        }
        const Window& w = data.windows[static_cast<size_t>(frame.window)];
        if (w.width < 1 || w.height < 1 || w.width > kPreviewWindowLimit ||
            w.height > kPreviewWindowLimit) {
            result.message = "Window " + std::to_string(frame.window) + " is " +
                             std::to_string(w.width) + " x " + std::to_string(w.height) +
                             " tiles; the preview draws windows of 1 to " +
                             std::to_string(kPreviewWindowLimit) + " tiles a side.";
            return result;
        }
        // The gap belongs to every frame but the first, so none is left under the last one.
        const int frameHeight = (w.height * game::kTileSize + (drawn ? kPreviewFrameGap : 0));
        // The first frame is exempt, so there is always something to draw. Frames after the break
        // are not checked, and are not drawn either.
        if (drawn > 0 && (height + frameHeight) * scale > kPreviewHeightLimit) break;
        height += frameHeight;
        width = std::max(width, w.width * game::kTileSize);
        ++drawn;
    }
    Picture& picture = result.value;
    // The page colour stays visible in the gaps and to the right of windows narrower than the
    // widest.
    picture = Picture(width * scale, height * scale, colours.page);
    int top = 0;
    for (size_t f = 0; f < drawn; ++f) {
        const LayoutFrame& frame = frames[f];
        DrawFrame(picture, scale, top, frame, data, colours);
        // Must advance by the same height and gap as the sizing pass, or the frames would not fit
        // the picture made for them.
        top += data.windows[static_cast<size_t>(frame.window)].height * game::kTileSize +
               kPreviewFrameGap;
    }
    // ok is still set below, so a caller sees this note only if it looks at the message of a
    // successful result too.
    if (drawn < frames.size())
        result.message = "Frames " + std::to_string(drawn + 1) + " to " +
                         std::to_string(frames.size()) + " are left out; the picture holds " +
                         std::to_string(drawn) + ".";
    result.ok = true;
    return result;
}

namespace {

// One row's string, in the image's bytes or in a copy of them.
struct RowText {
    int row = 0;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
};

// Rows laid out by one thread, each with its own measure.
std::vector<FitProblem> MeasureRows(const LayoutSource& source, const LayoutOptions& options,
                                    const RowText* first, const RowText* last) {
    // Reused for all rows of the slice, while found is emptied before each one so that no problem
    // is reported again under the next row.
    LayoutMeasure measure(source, options);
    std::vector<FitProblem> problems;
    std::vector<LayoutProblem> found;
    for (const RowText* row = first; row != last; ++row) {
        found.clear();
        measure.Measure(row->bytes, row->count, found);
        for (const LayoutProblem& problem : found) problems.push_back({row->row, problem});
    }
    return problems;
}

// Enough bytes to be worth a thread of their own.
constexpr size_t kBytesPerThread = size_t{24} * 1024;
constexpr size_t kMostThreads = 8;

// The rows measured side by side (OpenMP's threads, which stay for the
// next call, when the build has it), in slices of about the same number of
// bytes, their problems in row order.
std::vector<FitProblem> MeasureAll(const LayoutSource& source, const LayoutOptions& options,
                                   const std::vector<RowText>& texts, size_t bytes) {
#ifdef _OPENMP
    const size_t available = static_cast<size_t>(std::max(omp_get_max_threads(), 1));
#else
    const size_t available = 1;
#endif
    // Whole shares only: 60000 bytes give 60000 / 24576 = 2 threads if that many are available.
    // Less than one share gives 0, which the clamp raises to 1.
    const int threads = static_cast<int>(
        std::clamp<size_t>(std::min(bytes / kBytesPerThread, available), 1, kMostThreads));
    const RowText* const end = texts.data() + texts.size();
    // Slice k runs from bounds[k] up to but not including bounds[k + 1], so threads + 1 entries
    // are needed.
    std::vector<const RowText*> bounds{texts.data()};
    size_t sum = 0;
    for (const RowText* row = texts.data(); row != end && bounds.size() < size_t(threads); ++row) {
        sum += row->count;
        // Cuts after the row that reaches the next share. With 100000 bytes, 4 threads and rows of
        // 10000, the marks 25000, 50000 and 75000 are reached after rows 3, 5 and 8, giving slices
        // of 3, 2, 3 and 2 rows. A row is never split; slices left over are empty.
        if (sum >= bytes / static_cast<size_t>(threads) * bounds.size()) bounds.push_back(row + 1);
    }
    while (bounds.size() <= static_cast<size_t>(threads)) bounds.push_back(end);
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::vector<FitProblem>> found(static_cast<size_t>(threads));
    std::vector<std::exception_ptr> failed(static_cast<size_t>(threads));
#ifdef _OPENMP
#pragma omp parallel for num_threads(threads) schedule(static, 1)
#endif
    for (int k = 0; k < threads; ++k) {
        const size_t slice = static_cast<size_t>(k);
        // An exception may not leave a thread of OpenMP's: it is passed on after.
        try {
            found[slice] = MeasureRows(source, options, bounds[slice], bounds[slice + 1]);
        } catch (...) {
            failed[slice] = std::current_exception();
        }
    }
    std::vector<FitProblem> problems;
    for (size_t k = 0; k < found.size(); ++k) {
        // Slices are joined in order, which keeps the problems in row order. If several slices
        // failed, the exception of the earliest is the one passed on.
        if (failed[k]) std::rethrow_exception(failed[k]);
        problems.insert(problems.end(), found[k].begin(), found[k].end());
    }
    return problems;
}

}  // namespace

// Collects where each row's bytes lie, then has them all measured at once. Rows whose string
// cannot be located or read go to unreadable and are not counted in check.rows.
FitCheck CheckListingFit(Session& session, const PreviewData& data, LayoutOptions options,
                         const std::vector<int32_t>* sizes) {
    // options is a copy, so the caller's own setting is untouched; only the problems are wanted
    // here.
    options.frames = false;
    FitCheck check;
    RomImage& image = *session.image;
    const long fileSize = image.Size();
    const int rows = session.EntryTable.count();
    // Sizes known beforehand save walking every string, but they are matched by row number, so a
    // list of another length is ignored as a whole.
    const bool sized = sizes && sizes->size() == static_cast<size_t>(rows);
    // The measures read the image's bytes on other threads: straight from
    // the blocks the image holds, else (a file too large to hold) from a
    // copy made here.
    std::vector<uint8_t> copy;
    std::vector<std::pair<size_t, size_t>> copied;  // a copied row's text, and where in copy
    std::vector<RowText> texts;
    texts.reserve(static_cast<size_t>(rows));
    size_t bytes = 0;
    for (int row = 0; row < rows; ++row) {
        const std::optional<FileOffset> at =
            ImageLayout{fileSize}.ToFile(session.EntryTable.entries[row].pointer);
        if (!at) {
            check.unreadable.push_back(row);
            continue;
        }
        const int64_t offset = at->value();
        const int32_t size =
            sized ? (*sizes)[row] : WalkString(image, static_cast<int32_t>(offset));
        const size_t count =
            static_cast<size_t>(std::min<int64_t>(std::max<int32_t>(size, 0), fileSize - offset));
        // A null answer means the bytes must be read into copy instead.
        const uint8_t* held = image.Held(offset, count);
        if (!held) {
            const size_t start = copy.size();
            copy.resize(start + count);
            if (!ReadImageRange(image, offset, count, copy.data() + start)) {
                // Takes back the space of the failed read, so copy holds only rows that will be
                // measured.
                copy.resize(start);
                check.unreadable.push_back(row);
                continue;
            }
            // Only the position is noted: copy may move whenever it grows, and a pointer taken now
            // could be left dangling.
            copied.emplace_back(texts.size(), start);
        }
        texts.push_back({row, held, count});
        bytes += count;
    }
    // copy has reached its final size, so its address is settled and the copied rows can get their
    // pointers.
    for (const auto& [text, start] : copied) texts[text].bytes = copy.data() + start;
    check.rows = static_cast<int>(texts.size());
    // copy must not change until this returns; by then every measuring thread has finished with
    // the bytes.
    check.problems = MeasureAll(SourceOf(data, session), options, texts, bytes);
    return check;
}

}  // namespace qm
