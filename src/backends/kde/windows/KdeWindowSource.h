#pragma once

#include "backends/kde/windows/KdeWindowList.h"
#include "backends/wayland/windows/WaylandWindowSource.h"

namespace loftwing {

// Where the KDE services read Plasma's windows: the compositor's window
// management (KdePlasmaWindows), or a test's own list.
class KdeWindowSource : public WaylandWindowSource {
public:
    virtual const KdeWindowList& windows() const = 0;
    // Asks the compositor to activate the window: false when it cannot be asked.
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
