#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/connection/XEventPump.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Screens.h"

#include <cstdint>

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
// With the event pump, the monitors are kept on the main thread until an
// event says they changed: the root's ConfigureNotify, which the server
// sends for a new root size and for every change of the RandR monitors (one
// added or removed, another primary), or any RandR notification (those the
// screen-change watcher selects on this connection). Pending events are
// handled before the kept monitors are given. Off the main thread, inside
// the pump's dispatch, or without the pump, every answer is read from the
// server. primaryHeight, which every copy's frame sync asks twice a second,
// then costs no round trip while the screens stay as they are.
class X11Screens : public Screens {
public:
    explicit X11Screens(XConnection& x, XEventPump* pump = nullptr);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;
    std::vector<Screen> screens() override;
    // The screen under the pointer, else the first.
    std::optional<Screen> mainScreen() override;
    double primaryHeight() override;

private:
    // Monitor rectangles in root coordinates (y down), the primary first.
    std::vector<Rect> monitors();
    std::vector<Rect> readMonitors();
    void handleEvent(const xcb_generic_event_t& event);
    bool hasMonitors();
    // The window manager's work area of the current desktop (_NET_WORKAREA:
    // the root less the panels' struts), in root coordinates; none when unset.
    std::optional<Rect> workArea();
    std::vector<Screen> toScreens(const std::vector<Rect>& rects);

    XConnection& x_;
    XEventPump* pump_;
    XEventPump::Token token_ = 0;  // while the monitors can be kept
    std::uint8_t randrFirstEvent_ = 0;
    std::optional<bool> hasMonitors_;  // the server's RandR version does not change
    std::optional<std::vector<Rect>> kept_;
    bool changed_ = true;
    ThreadAffinity thread_;
};

}  // namespace loftwing
