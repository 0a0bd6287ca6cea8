#pragma once
// Where the windows' sizes and places are kept between runs. Nothing is kept
// until the program hands over its settings, so the tests and other users of
// the windows leave the user's settings alone.

class QSettings;

namespace qm::gui {

QSettings* PlaceSettings();                  // null: sizes and places are not kept
void SetPlaceSettings(QSettings* settings);  // not owned; null to stop

}  // namespace qm::gui
