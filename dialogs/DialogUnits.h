#pragma once
// Dialog-unit geometry: the templates give positions in dialog units, a
// quarter of the font's average character width across and an eighth of its
// height down, so the layout keeps its proportions in any font.

#include <QFont>
#include <QRect>
#include <QSize>

namespace qm::dlg {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int du) const { return du * baseX_ / 4; }
    int Y(int du) const { return du * baseY_ / 8; }
    QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
    QSize Size(int w, int h) const { return {X(w), Y(h)}; }

    // Layouts given in pixels were drawn for the 8-point dialog font, whose
    // base units are 6 x 13; scale them to this font.
    int PixelX(int px) const { return px * baseX_ / 6; }
    int PixelY(int px) const { return px * baseY_ / 13; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace qm::dlg
