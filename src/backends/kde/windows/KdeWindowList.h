#pragma once

#include "backends/wayland/windows/WaylandWindowSource.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace loftwing {

// The state bits of a Plasma window (org_kde_plasma_window_management.state).
namespace KdeWindowState {
constexpr std::uint32_t Active = 1u << 0;
constexpr std::uint32_t Minimized = 1u << 1;
constexpr std::uint32_t KeepAbove = 1u << 4;
constexpr std::uint32_t OnAllDesktops = 1u << 6;
constexpr std::uint32_t SkipTaskbar = 1u << 12;
constexpr std::uint32_t SkipSwitcher = 1u << 18;
}  // namespace KdeWindowState

// The layers of the window list's entries on KDE: ordinary windows 0, the
// windows that are in no task bar and no window switcher (panels, the
// desktop's own surfaces) those of docks.
namespace KdeWindowLayer {
constexpr int Normal = WaylandWindowLayer::Normal;
constexpr int Floating = WaylandWindowLayer::Floating;
constexpr int Dock = WaylandWindowLayer::Dock;
}  // namespace KdeWindowLayer

// One window as the compositor described it.
struct KdeWindow {
    WindowID id = kNullWindowID;  // the compositor's number for it, never 0
    std::string uuid;
    std::optional<std::string> title;
    std::string appId;
    std::optional<ProcessID> pid;
    std::optional<Rect> geometry;  // the compositor's coordinates: origin top-left, y down
    std::uint32_t state = 0;
    // The virtual desktops it is on (with OnAllDesktops, every one).
    std::set<std::string> desktops;
    // Every initial fact has arrived; until then it is in no list.
    bool ready = false;
};

// Plasma's windows and their stacking order, as told by the compositor's
// events, and the window list made from them. The compositor tells the
// stacking as window uuids, bottom to top; a window it has not placed in the
// stacking yet stands in front of those it has (it has just been mapped),
// the newest first.
//
// No protocol here: the events' client feeds it (KdePlasmaWindows), and the
// tests feed it by hand.
class KdeWindowList {
public:
    // A window the compositor announced; it is listed once ready.
    KdeWindow& add(WindowID id, std::string uuid);
    KdeWindow* find(WindowID id);
    const KdeWindow* find(WindowID id) const;
    void remove(WindowID id);
    // uuids bottom to top.
    void setStacking(std::vector<std::string> uuidsBottomToTop);
    // The desktop being shown, where known; a window on another is not on screen.
    void setCurrentDesktop(std::optional<std::string> desktop) { currentDesktop_ = std::move(desktop); }

    // The ready windows, front to back.
    std::vector<const KdeWindow*> frontToBack() const;
    // The ready window the compositor says is active; none while none is.
    const KdeWindow* activeWindow() const;
    // The frontmost ready window of the process, on screen first.
    const KdeWindow* frontWindowOf(ProcessID pid) const;
    bool hasWindowsOf(ProcessID pid) const;

    // The window list by the WindowServer's options: OnScreenOnly leaves out
    // the windows offscreenCause names, ExcludeDesktopElements those of the
    // Dock layer (the desktop's and the panels' own surfaces).
    std::vector<WindowListEntry> entries(std::uint32_t options, std::optional<ProcessID> owner) const;
    WindowListEntry entryFor(const KdeWindow& w) const;
    // Why the window is not on screen; nothing when it is.
    const char* offscreenCause(const KdeWindow& w) const;
    static int layerOf(const KdeWindow& w);

private:
    std::map<WindowID, KdeWindow> windows_;
    std::vector<WindowID> mapOrder_;  // as announced, oldest first
    std::vector<std::string> stacking_;
    std::optional<std::string> currentDesktop_;
};

}  // namespace loftwing
