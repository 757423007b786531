#include "backends/kde/windows/KdeWindowSource.h"

namespace loftwing {

std::optional<ProcessID> KdeWindowSource::activeOwner() const {
    const KdeWindow* active = windows().activeWindow();
    return active ? active->pid : std::nullopt;
}

std::optional<std::string> KdeWindowSource::frontWindowName(ProcessID pid) const {
    if (const KdeWindow* w = windows().frontWindowOf(pid); w && !w->appId.empty()) return w->appId;
    return std::nullopt;
}

std::vector<ProcessID> KdeWindowSource::ownersFrontToBack() const {
    std::vector<ProcessID> out;
    for (const KdeWindow* w : windows().frontToBack())
        if (w->pid) out.push_back(*w->pid);
    return out;
}

bool KdeWindowSource::hasWindowsOf(ProcessID pid) const { return windows().hasWindowsOf(pid); }

bool KdeWindowSource::activateFrontWindowOf(ProcessID pid) {
    const KdeWindow* w = windows().frontWindowOf(pid);
    return w && activate(w->id);
}

std::vector<WindowListEntry> KdeWindowSource::entries(std::uint32_t options, std::optional<ProcessID> owner) const {
    return windows().entries(options, owner);
}

std::optional<WindowListEntry> KdeWindowSource::entryOf(WindowID id) const {
    const KdeWindowList& list = windows();
    if (const KdeWindow* w = list.find(id); w && w->ready) return list.entryFor(*w);
    return std::nullopt;
}

}  // namespace loftwing
