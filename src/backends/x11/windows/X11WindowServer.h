#pragma once

#include "backends/x11/windows/X11ClientList.h"
#include "backends/x11/windows/X11PingWatch.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

namespace loftwing {

// The window list from the window manager's EWMH properties.
//
// An entry is one client window (the application's own top-level window, not
// the window manager's frame): its id is the window number, its owner (a
// process or an X client, see X11WindowOwner) the owner, _NET_WM_NAME or else WM_NAME
// the name (left out when neither is set), the window type the layer (see
// X11WindowLayer) and the visible frame in root coordinates the bounds: the
// client area less the shadow margin a client may draw itself (X11ShadowMargin).
//
// The options: OnScreenOnly keeps the windows that are viewable, not
// minimised and on the current desktop, front to back;
// ExcludeDesktopElements leaves out desktop windows; IncludingWindow gives
// only the entry of the window passed (empty once it is gone). Without
// OnScreenOnly the list also holds minimised windows, windows on other
// desktops and withdrawn ones (see X11ClientList). Nothing when the window
// manager's list cannot be read.
class X11WindowServer : public WindowServer {
public:
    explicit X11WindowServer(X11ClientList& clients) : clients_(clients) {}
    // Whether the programs of the windows asked about one by one (the
    // IncludingWindow option) answer the window manager: their entries then
    // carry WindowInfoKey::IsResponding where that can be known.
    void setPingWatch(X11PingWatch* pings) { pings_ = pings; }
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override;
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override;
    // The entries straight from the client list, with no dictionary between:
    // the dictionaries above are made from them.
    std::optional<std::vector<WindowListEntry>> windowList(std::uint32_t options, WindowID relativeTo) override;
    std::optional<std::vector<WindowListEntry>> windowListOfOwner(std::uint32_t options, ProcessID owner) override;
    // Normal: the layer of ordinary windows; Floating: the layer of utility windows.
    int windowLevelForKey(WindowLevelKey key) override;

    static WindowListEntry entryFor(const X11ClientWindow& w, std::optional<std::uint32_t> currentDesktop);

private:
    // The list's entries that pass the options and, when given, have this owner.
    std::optional<std::vector<WindowListEntry>> list(std::uint32_t options, std::optional<ProcessID> owner);
    static std::optional<Value> dictionaries(const std::optional<std::vector<WindowListEntry>>& entries);

    X11ClientList& clients_;
    X11PingWatch* pings_ = nullptr;
};

}  // namespace loftwing
