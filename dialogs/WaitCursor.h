#pragma once
// The wait cursor for as long as the object lives: for work that decodes a
// whole listing or writes many strings.

#include <QGuiApplication>

namespace qm::gui {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace qm::gui
