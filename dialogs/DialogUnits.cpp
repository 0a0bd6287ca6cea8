#include "dialogs/DialogUnits.h"

#include <QFontMetrics>

namespace qm::dlg {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The platform's rule: the average width of the 52 Latin letters, rounded.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = qMax(1, (letters / 26 + 1) / 2);
    baseY_ = qMax(1, metrics.height());
}

}  // namespace qm::dlg
