#pragma once
// Where one line of a preview is: the frame that shows it and its box in
// DrawPreview's picture, and the stretch of the edit box's text it was laid
// out from, so that a problem can point at both.

#include <cstddef>
#include <string>

#include "actions/Session.h"
#include "actions/preview/Preview.h"

namespace qm {

struct LineBox {
    int frame = -1;  // the layout's frame showing the line; -1 for none
    // In the picture's pixels: the text area's width, or the line's when it
    // runs past; the line's height.
    int x = 0, y = 0, width = 0, height = 0;
    int frameTop = 0, frameHeight = 0;  // the frame's rows in the picture
    bool Found() const { return frame >= 0; }
};

// line (from 1, as problems count) in DrawPreview(layout, data, ..., scale)'s
// picture; not found for a line that no frame shows or whose frame the
// picture leaves out.
LineBox FindLineBox(const TextLayout& layout, const PreviewData& data, int line,
                    int scale = game::kPreviewScale);

struct TextSpan {
    size_t begin = 0;  // bytes of the edit box's 8-bit text
    size_t end = 0;
};

// The words of text (the edit box's, as LayOutEditBox takes it) that the
// layout puts on line (from 1), without the blanks around them; an empty
// span at the text's end for a line the text does not reach. Found by
// laying out the text up to the end of each word, as the wrap depends only
// on what came before and on the word itself.
TextSpan EditTextOfLine(const Session& session, const PreviewData& data, const std::string& text,
                        const LayoutOptions& options, int line);

}  // namespace qm
