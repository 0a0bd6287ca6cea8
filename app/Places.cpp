/*
 * Keeps one process-wide settings pointer, null until set and never deleted here.
 */
#include "app/Places.h"

namespace qm::gui {
namespace {

QSettings*& Current() {
    static QSettings* settings = nullptr;
    return settings;
}

}  // namespace

QSettings* PlaceSettings() { return Current(); }

void SetPlaceSettings(QSettings* settings) { Current() = settings; }

}  // namespace qm::gui
