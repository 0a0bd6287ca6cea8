/*
 * Moves and stretches a parent's controls whenever the parent is resized. The constructor records
 * the parent's size and Add records each control's rectangle, so both must run while the layout is
 * still at its drawn size. Place works from those records and not from the current positions, so
 * rounding does not build up over many resizes.
 */
#include "dialogs/Anchors.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

namespace qm::dlg {

Anchors::Anchors(QWidget* parent) : QObject(parent), Parent(parent), LaidOut(parent->size()) {
    parent->installEventFilter(this);
}

void Anchors::Add(QWidget* control, Shares shares) {
    Entries.append({control, control->geometry(), shares});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Parent && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

void Anchors::Place() {
    // Never less than the layout: the layout's size is the smallest.
    const int dx = qMax(0, Parent->width() - LaidOut.width());
    const int dy = qMax(0, Parent->height() - LaidOut.height());
    const auto part = [](int extra, double share) {
        return static_cast<int>(std::lround(extra * share));
    };
    for (const Entry& e : Entries) {
        const int left = e.laidOut.left() + part(dx, e.shares.left);
        const int top = e.laidOut.top() + part(dy, e.shares.top);
        if (e.shares.left == e.shares.right && e.shares.top == e.shares.bottom) {
            e.control->move(left, top);
            continue;
        }
        // Left plus width, because QRect::right() is one pixel less. With 5 extra pixels and a
        // share of 0.5, the edge moves by 3.
        const int right = e.laidOut.left() + e.laidOut.width() + part(dx, e.shares.right);
        const int bottom = e.laidOut.top() + e.laidOut.height() + part(dy, e.shares.bottom);
        e.control->setGeometry(left, top, right - left, bottom - top);
    }
}

}  // namespace qm::dlg
