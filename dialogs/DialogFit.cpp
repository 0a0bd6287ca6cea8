/*
 * Makes room for a wrapped label by pushing down the dialog's direct children that start below it,
 * once all have their places.
 */
#include "dialogs/DialogFit.h"

#include <QLabel>

namespace qm::dlg {

void GrowToFit(QWidget* dialog, QLabel* label) {
    // A label 30 high whose text needs 40 gives 10.
    const int extra = label->heightForWidth(label->width()) - label->height();
    if (extra <= 0) return;
    const int oldBottom = label->geometry().bottom();
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != label && child->y() > oldBottom) child->move(child->x(), child->y() + extra);
    }
    label->resize(label->width(), label->height() + extra);
    dialog->setFixedSize(dialog->width(), dialog->height() + extra);
}

}  // namespace qm::dlg
