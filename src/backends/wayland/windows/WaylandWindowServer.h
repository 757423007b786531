#pragma once

#include "backends/wayland/windows/WaylandWindowSource.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

namespace loftwing {

// The window list from a compositor's windows (WaylandWindowSource): the
// entries are the source's. IncludingWindow gives only the window asked for
// (empty once it is gone, or while it is not listed).
class WaylandWindowServer : public WindowServer {
public:
    explicit WaylandWindowServer(WaylandWindowSource& source) : source_(source) {}
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override;
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override;
    std::optional<std::vector<WindowListEntry>> windowList(std::uint32_t options, WindowID relativeTo) override;
    std::optional<std::vector<WindowListEntry>> windowListOfOwner(std::uint32_t options, ProcessID owner) override;
    int windowLevelForKey(WindowLevelKey key) override;

private:
    WaylandWindowSource& source_;
};

}  // namespace loftwing
