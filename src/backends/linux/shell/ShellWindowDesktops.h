#pragma once

#include <QtGui/qwindowdefs.h>

namespace loftwing {

// The virtual desktops of the window system, as our own settings and About
// windows need them: a window shown again comes to the desktop the user is
// on (AppWindow::setMovesToActiveSpace). Only the window-system backend can
// tell the window manager so (on X11: EWMH, X11ShellWindowDesktops).
class ShellWindowDesktops {
public:
    virtual ~ShellWindowDesktops() = default;
    // For a native window that is not mapped yet: asks for it to appear on
    // the current desktop when it maps.
    virtual void showOnCurrentDesktop(WId window) = 0;
};

}  // namespace loftwing
