#include "actions/preview/PreviewLines.h"

#include <algorithm>
#include <vector>

namespace qm {
namespace {

// Where a word of the edit box's text may end: before a blank, a group or
// a line break, after a group, and at the end; never inside a group, whose
// blanks part its bytes, not words.
std::vector<size_t> WordEnds(const std::string& text) {
    std::vector<size_t> ends{0};
    auto add = [&ends](size_t at) {
        if (at > ends.back()) ends.push_back(at);
    };
    bool inGroup = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inGroup) {
            if (c == ']') {
                inGroup = false;
                add(i + 1);
            }
            continue;
        }
        if (c == ' ' || c == '[' || c == '\r' || c == '\n') add(i);
        inGroup = c == '[';
    }
    add(text.size());
    return ends;
}

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

LineBox FindLineBox(const TextLayout& layout, const PreviewData& data, int line, int scale) {
    // The geometry of DrawPreview: frames one below the other, the text area
    // a tile in from the window's corner.
    scale = std::clamp(scale, 1, 8);
    const int index = line - 1;
    LineBox box;
    int top = 0, height = 0, widest = -1;
    for (size_t f = 0; f < layout.frames.size(); ++f) {
        const LayoutFrame& frame = layout.frames[f];
        if (frame.window < 0 || static_cast<size_t>(frame.window) >= data.windows.size()) break;
        const Window& w = data.windows[static_cast<size_t>(frame.window)];
        if (w.width < 1 || w.height < 1 || w.width > kPreviewWindowLimit ||
            w.height > kPreviewWindowLimit)
            break;
        const int frameHeight = w.height * game::kTileSize + (f ? kPreviewFrameGap : 0);
        if (f > 0 && (height + frameHeight) * scale > kPreviewHeightLimit) break;
        height += frameHeight;
        const int r = index - frame.firstLine;
        // A line a wait cut short shows again, longer, in the next frame:
        // the frame where it is widest shows all of it.
        if (r >= 0 && r < static_cast<int>(frame.lines.size()) && frame.lines[r].width > widest) {
            widest = frame.lines[r].width;
            const int ww = w.width * game::kTileSize;
            const int left = game::kTileSize;
            const int right = std::min(left + std::max(w.TextWidth(), widest), ww - 1);
            box.frame = static_cast<int>(f);
            box.x = left * scale;
            box.y = (top + game::kTileSize + r * game::kLineHeight) * scale;
            box.width = std::max(0, right - left) * scale;
            box.height = game::kLineHeight * scale;
            box.frameTop = top * scale;
            box.frameHeight = w.height * game::kTileSize * scale;
        }
        top += w.height * game::kTileSize + kPreviewFrameGap;
    }
    return box;
}

TextSpan EditTextOfLine(const Session& session, const PreviewData& data, const std::string& text,
                        const LayoutOptions& options, int line) {
    LayoutOptions counting = options;
    counting.frames = false;
    const std::vector<size_t> ends = WordEnds(text);
    auto linesUpTo = [&](size_t end) {
        return static_cast<int>(
            LayOutEditBox(session, data, text.substr(0, end), counting).lines.size());
    };
    // The first word end by which the layout has reached line n; lines only
    // grow as the text does, so a binary search finds it.
    auto firstReaching = [&](int n) {
        size_t low = 0, high = ends.size();
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (linesUpTo(ends[mid]) >= n)
                high = mid;
            else
                low = mid + 1;
        }
        return low;  // ends.size(): never
    };
    const size_t reach = firstReaching(line);
    if (line < 1 || reach == ends.size()) return {text.size(), text.size()};
    size_t begin = 0;
    if (reach > 0 && line > 1) {
        // A word that wrapped starts the line; a code that broke it ends the line before.
        const size_t before = ends[reach - 1];
        begin = text[before] == '[' ? ends[reach] : before;
    }
    const size_t next = firstReaching(line + 1);
    size_t end = next == ends.size() ? text.size() : ends[next - 1];
    end = std::max(end, begin);
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return {begin, end};
}

}  // namespace qm
