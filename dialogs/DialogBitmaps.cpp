#include "dialogs/DialogBitmaps.h"

#include <QString>

// A resource file linked from a static library must be registered by hand.
static void InitDialogResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(dialogs);
        return true;
    }();
    (void)done;
}

namespace qm::dlg {

QPixmap DialogBitmap(int id) {
    InitDialogResources();
    return QPixmap(QStringLiteral(":/dialogs/%1.png").arg(id));
}

}  // namespace qm::dlg
