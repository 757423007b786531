#pragma once

#include "backends/gnome/windows/GnomeWindowList.h"
#include "backends/wayland/windows/WaylandWindowSource.h"

namespace loftwing {

// Where the GNOME services read the shell's windows: the shell extension
// (GnomeShellWindows), or a test's own list.
class GnomeWindowSource : public WaylandWindowSource {
public:
    virtual const GnomeWindowList& windows() const = 0;
    // Asks the shell to activate the window: false when it cannot be asked.
    virtual bool activate(WindowID id) = 0;

    // What the shared Wayland services need, answered from windows() and activate().
    std::optional<ProcessID> activeOwner() const final;
    std::optional<std::string> frontWindowName(ProcessID pid) const final;
    std::vector<ProcessID> ownersFrontToBack() const final;
    bool hasWindowsOf(ProcessID pid) const final;
    bool activateFrontWindowOf(ProcessID pid) final;
    std::vector<WindowListEntry> entries(std::uint32_t options, std::optional<ProcessID> owner) const final;
    std::optional<WindowListEntry> entryOf(WindowID id) const final;
};

}  // namespace loftwing
