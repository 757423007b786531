#pragma once

#include "backends/gnome/windows/GnomeWindowSource.h"
#include "platform/desktop/WindowListEntry.h"
#include "platform/desktop/WindowServer.h"

namespace loftwing {

// The window list from the shell's windows (GnomeWindowList): an entry's
// number is Mutter's number for the window, its owner the window's pid, its
// name the title, its bounds the frame in the shell's coordinates and its
// layer GnomeWindowLayer's. IncludingWindow gives only the window asked for
// (empty once it is gone). Without the shell extension the list is empty.
class GnomeWindowServer : public WindowServer {
public:
    explicit GnomeWindowServer(GnomeWindowSource& source) : source_(source) {}
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override;
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override;
    std::optional<std::vector<WindowListEntry>> windowList(std::uint32_t options, WindowID relativeTo) override;
    std::optional<std::vector<WindowListEntry>> windowListOfOwner(std::uint32_t options, ProcessID owner) override;
    int windowLevelForKey(WindowLevelKey key) override;

private:
    GnomeWindowSource& source_;
};

}  // namespace loftwing
