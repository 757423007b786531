#pragma once

#include "backends/linux/shell/ShellWindowDesktops.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>

namespace loftwing {

// Our settings and About windows' desktop on X11: the window says, before
// it maps, that it wants to appear on the current desktop
// (_NET_CURRENT_DESKTOP of the root as its _NET_WM_DESKTOP), as EWMH lets a
// client do. Done on Qt's own connection, the one that made the window and
// will map it, so the property reaches the server between the two; without
// a connection nothing is done. Main thread only.
class X11ShellWindowDesktops : public ShellWindowDesktops {
public:
    explicit X11ShellWindowDesktops(xcb_connection_t* qtConnection) : c_(qtConnection) {}

    void showOnCurrentDesktop(WId window) override;

private:
    xcb_connection_t* c_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
