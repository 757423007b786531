#pragma once

#include "backends/kde/windows/KdeWindowSource.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

namespace loftwing {

// The window list from Plasma's windows (KdeWindowList): an entry's number
// is the compositor's number for the window, its owner the window's pid, its
// name the title, its bounds the geometry in the compositor's coordinates
// and its layer KdeWindowLayer's. IncludingWindow gives only the window
// asked for (empty once it is gone).
class KdeWindowServer : public WindowServer {
public:
    explicit KdeWindowServer(KdeWindowSource& source) : source_(source) {}
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override;
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override;
    std::optional<std::vector<WindowListEntry>> windowList(std::uint32_t options, WindowID relativeTo) override;
    std::optional<std::vector<WindowListEntry>> windowListOfOwner(std::uint32_t options, ProcessID owner) override;
    int windowLevelForKey(WindowLevelKey key) override;

private:
    KdeWindowSource& source_;
};

}  // namespace loftwing
