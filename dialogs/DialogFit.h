#pragma once
// Texts laid out for the 8-point dialog font can need more room in another
// font. These keep the template's places and only grow where a text would be
// cut.

class QLabel;
class QWidget;

namespace qm::dlg {

// Lets a wrapped label grow to its text's height; everything of the dialog
// below the label's old bottom moves down by as much, and the dialog grows.
void GrowToFit(QWidget* dialog, QLabel* label);

}  // namespace qm::dlg
