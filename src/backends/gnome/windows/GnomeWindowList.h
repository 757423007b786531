#pragma once

#include "backends/wayland/windows/WaylandWindowSource.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The layers of the window list's entries on GNOME: ordinary windows 0,
// kept-above windows those of floating windows, windows that are in no task
// bar those of docks.
namespace GnomeWindowLayer {
constexpr int Normal = WaylandWindowLayer::Normal;
constexpr int Floating = WaylandWindowLayer::Floating;
constexpr int Dock = WaylandWindowLayer::Dock;
}  // namespace GnomeWindowLayer

// One window as the shell extension described it.
struct GnomeWindow {
    WindowID id = kNullWindowID;  // Mutter's number for it, never 0
    std::string title;
    std::string appId;
    std::string wmClass;
    std::optional<ProcessID> pid;
    // The shell's coordinates (origin top-left, y down): the frame is the
    // window as the user sees it, the buffer its surface with the
    // client-side shadow around it, which accessibility's points are
    // relative to.
    Rect frame;
    Rect buffer;
    std::uint32_t stacking = 0;  // 0 at the bottom
    bool focused = false;
    bool minimized = false;
    bool above = false;
    bool skipTaskbar = false;
    bool onActiveWorkspace = true;
    bool x11 = false;  // an XWayland client
    friend bool operator==(const GnomeWindow&, const GnomeWindow&) = default;
};

// The shell's windows, as its extension last told them, and the window list
// made from them. No D-Bus here: GnomeShellWindows feeds it, and the tests
// feed it by hand.
class GnomeWindowList {
public:
    // The windows in any order; the stacking numbers order them.
    void replace(std::vector<GnomeWindow> windows);
    void clear() { windows_.clear(); }

    const GnomeWindow* find(WindowID id) const;
    // Front to back.
    const std::vector<GnomeWindow>& frontToBack() const { return windows_; }
    // The window that has the keyboard; none while none has (the Overview).
    const GnomeWindow* focusedWindow() const;
    // The frontmost window of the process, on screen first.
    const GnomeWindow* frontWindowOf(ProcessID pid) const;
    bool hasWindowsOf(ProcessID pid) const;

    // The window list by the WindowServer's options: OnScreenOnly leaves out
    // the windows offscreenCause names, ExcludeDesktopElements those of the
    // Dock layer.
    std::vector<WindowListEntry> entries(std::uint32_t options, std::optional<ProcessID> owner) const;
    static WindowListEntry entryFor(const GnomeWindow& w);
    // Why the window is not on screen; nothing when it is.
    static const char* offscreenCause(const GnomeWindow& w);
    static int layerOf(const GnomeWindow& w);

private:
    std::vector<GnomeWindow> windows_;  // front to back
};

}  // namespace loftwing
