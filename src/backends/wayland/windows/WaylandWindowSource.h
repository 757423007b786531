#pragma once

#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The layers of the window list's entries on every Wayland compositor:
// ordinary windows 0, kept-above windows those of floating windows, the
// desktop's own surfaces (docks, panels) those of docks.
namespace WaylandWindowLayer {
constexpr int Normal = 0;
constexpr int Floating = 3;
constexpr int Dock = 20;
}  // namespace WaylandWindowLayer

// What the shared Wayland services (WaylandWorkspace, WaylandWindowServer)
// need of a compositor's window list; each backend's window source answers
// it from its own windows.
class WaylandWindowSource {
public:
    using Token = std::uint64_t;
    virtual ~WaylandWindowSource() = default;

    // The owner of the window that has the keyboard; none while none has, or
    // while that window's pid is unknown.
    virtual std::optional<ProcessID> activeOwner() const = 0;
    // The name of the owner's front window to show for its application
    // (an app id, a WM class); none when it has no window or none names it.
    virtual std::optional<std::string> frontWindowName(ProcessID pid) const = 0;
    // The pids of the windows, front to back, one for each window with a known pid.
    virtual std::vector<ProcessID> ownersFrontToBack() const = 0;
    virtual bool hasWindowsOf(ProcessID pid) const = 0;
    // Asks the compositor to activate the owner's front window: false when
    // it has none or the compositor cannot be asked.
    virtual bool activateFrontWindowOf(ProcessID pid) = 0;

    // The window list by the WindowServer's options, of one owner or of all.
    virtual std::vector<WindowListEntry> entries(std::uint32_t options, std::optional<ProcessID> owner) const = 0;
    // The listed window's entry; none when it is not listed.
    virtual std::optional<WindowListEntry> entryOf(WindowID id) const = 0;

    // changed runs on the main loop after the windows changed (once for
    // changes that arrive together, where the source can tell), until unobserve.
    virtual Token observe(std::function<void()> changed) = 0;
    virtual void unobserve(Token token) = 0;
};

}  // namespace loftwing
