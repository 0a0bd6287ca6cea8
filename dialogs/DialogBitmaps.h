#pragma once
// The decorative bitmaps of the secondary dialogs, by resource number.

#include <QPixmap>

namespace qm::dlg {

// 133, 145, 148, 149, 150 or 164; a null pixmap for any other number.
QPixmap DialogBitmap(int id);

}  // namespace qm::dlg
