#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/windows/X11ShadowMargin.h"
#include "backends/x11/windows/X11WindowOwner.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/WindowServer.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// What the backend knows of one client window, read in one batch.
struct X11ClientWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    X11WindowOwner owner;                  // its process, or its X client (see X11WindowOwner)
    std::optional<std::string> name;       // _NET_WM_NAME, else WM_NAME, as UTF-8
    std::optional<std::string> className;  // the class part of WM_CLASS
    int layer = 0;                         // from the window type, see layerForType
    bool desktopElement = false;           // _NET_WM_WINDOW_TYPE_DESKTOP
    bool minimised = false;                // _NET_WM_STATE_HIDDEN or WM_STATE Iconic
    bool viewable = false;                 // mapped, with every ancestor mapped
    std::optional<std::uint32_t> desktop;  // _NET_WM_DESKTOP; 0xFFFFFFFF is every desktop
    X11ShadowMargin shadow;                // _GTK_FRAME_EXTENTS, the margin the client draws its shadow in
    bool answersPing = false;              // WM_PROTOCOLS lists _NET_WM_PING
    Rect bounds;                           // the visible frame (client area less shadow), root coordinates, y down

    // On screen: viewable, not minimised, and on the current desktop (or on
    // all of them; a window or a window manager without desktops counts as
    // on the current one).
    bool onScreen(std::optional<std::uint32_t> currentDesktop) const;
    // Why it is not on screen (a WindowOffscreenCause), nothing when it is.
    // Another desktop first, then minimised: the window manager unmaps both,
    // and openbox marks a window on another desktop iconic, too.
    const char* offscreenCause(std::optional<std::uint32_t> currentDesktop) const;

    // Reads these windows: every request for every window goes out before the
    // first reply is awaited. A window that is gone (any request answered
    // with an error) is left out; the order is kept.
    static std::vector<X11ClientWindow> read(XConnection& x, const std::vector<xcb_window_t>& windows);
};

// Window layers. Ordinary application windows (type normal, dialog or none)
// sit at 0, desktop windows below it, everything else above it.
namespace X11WindowLayer {
constexpr int Desktop = -1000;
constexpr int Normal = 0;
constexpr int Floating = 3;  // utility, toolbar, splash
constexpr int Dock = 20;     // docks and panels
constexpr int Menu = 101;    // menus, drop-downs, pop-ups, combo boxes
constexpr int Notification = 102;
constexpr int Tooltip = 200;
constexpr int DragAndDrop = 500;
}  // namespace X11WindowLayer

}  // namespace loftwing
