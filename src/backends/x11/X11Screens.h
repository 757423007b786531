#pragma once

#include "backends/x11/XConnection.h"
#include "platform/Screens.h"

#include <optional>

namespace loftwing {

// The monitors of the display (RandR 1.5 monitors, the primary first), or
// the whole root window when RandR cannot say. A frame is the monitor's area
// turned into screen coordinates, y upwards: (x, H - (y + height)), where H
// is the primary monitor's height, the same conversion the core applies to
// window-server rectangles, so the two stay consistent even when the primary
// monitor does not start at the top of the root window. X11 has no backing
// scale; the factor is 1. The visible frame is the monitor's part of the
// window manager's work area (without docks and panels).
//
// Nothing is kept between calls but whether the server has RandR 1.5: every
// answer is read from the server, so it is the new geometry as soon as the
// screens have changed (X11ScreenChangeWatcher announces the change).
// primaryHeight, which every copy's frame sync asks twice a second, reads the
// monitors alone (one round trip).
class X11Screens : public Screens {
public:
    explicit X11Screens(XConnection& x) : x_(x) {}
    std::vector<Screen> screens() override;
    // The screen under the pointer, else the first.
    std::optional<Screen> mainScreen() override;
    double primaryHeight() override;

private:
    // Monitor rectangles in root coordinates (y down), the primary first.
    std::vector<Rect> monitors();
    bool hasMonitors();
    // The window manager's work area of the current desktop (_NET_WORKAREA:
    // the root less the panels' struts), in root coordinates; none when unset.
    std::optional<Rect> workArea();
    std::vector<Screen> toScreens(const std::vector<Rect>& rects);

    XConnection& x_;
    std::optional<bool> hasMonitors_;  // the server's RandR version does not change
};

}  // namespace loftwing
