#pragma once
// Where the windows' sizes and places are kept between runs. Nothing is kept
// until the program hands over its settings, so the tests and other users of
// the windows leave the user's settings alone.

#include "dialogs/Prompt.h"

class QSettings;

namespace qm::gui {

QSettings* PlaceSettings();                  // null: sizes and places are not kept
void SetPlaceSettings(QSettings* settings);  // not owned; null to stop

// Prompt::Exec of a dialog that keeps its size and place (its RestorePlace
// and SavePlace) in PlaceSettings().
template <class Dialog>
int ExecInPlace(Dialog& dialog) {
    QSettings* places = PlaceSettings();
    if (places) dialog.RestorePlace(*places);
    const int result = Prompt::Exec(dialog);
    if (places) dialog.SavePlace(*places);
    return result;
}

}  // namespace qm::gui
