#pragma once
// Lets a window laid out at a fixed size grow: each control keeps its place
// from the layout and takes shares of what its parent grew beyond the size
// the layout was drawn for. Shares go from 0 (the edge stays) to 1 (the edge
// moves with the parent's far side).

#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace qm::dlg {

struct Shares {
    double left, top, right, bottom;
};

// Edges that move together: the control keeps its size.
constexpr Shares kStays{0, 0, 0, 0};
constexpr Shares kGrows{0, 0, 1, 1};
constexpr Shares kFollowsRight{0, 0, 1, 0};

class Anchors : public QObject {
public:
    // Watches parent's resizes; the parent's size now is the layout's.
    explicit Anchors(QWidget* parent);

    // Takes the control's geometry now as its place in the layout. A control
    // whose edges move by the same shares is only moved, so a size the
    // program gives it later (a label grown to its text) is kept.
    void Add(QWidget* control, Shares shares);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    struct Entry {
        QWidget* control;
        QRect laidOut;
        Shares shares;
    };
    QWidget* Parent;
    QSize LaidOut;
    QVector<Entry> Entries;
};

}  // namespace qm::dlg
