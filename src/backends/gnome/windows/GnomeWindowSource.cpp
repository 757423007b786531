#include "backends/gnome/windows/GnomeWindowSource.h"

namespace loftwing {

std::optional<ProcessID> GnomeWindowSource::activeOwner() const {
    const GnomeWindow* focused = windows().focusedWindow();
    return focused ? focused->pid : std::nullopt;
}

std::optional<std::string> GnomeWindowSource::frontWindowName(ProcessID pid) const {
    if (const GnomeWindow* w = windows().frontWindowOf(pid)) {
        if (!w->appId.empty()) return w->appId;
        if (!w->wmClass.empty()) return w->wmClass;
    }
    return std::nullopt;
}

std::vector<ProcessID> GnomeWindowSource::ownersFrontToBack() const {
    std::vector<ProcessID> out;
    for (const GnomeWindow& w : windows().frontToBack())
        if (w.pid) out.push_back(*w.pid);
    return out;
}

bool GnomeWindowSource::hasWindowsOf(ProcessID pid) const { return windows().hasWindowsOf(pid); }

bool GnomeWindowSource::activateFrontWindowOf(ProcessID pid) {
    const GnomeWindow* w = windows().frontWindowOf(pid);
    return w && activate(w->id);
}

std::vector<WindowListEntry> GnomeWindowSource::entries(std::uint32_t options, std::optional<ProcessID> owner) const {
    return windows().entries(options, owner);
}

std::optional<WindowListEntry> GnomeWindowSource::entryOf(WindowID id) const {
    if (const GnomeWindow* w = windows().find(id)) return GnomeWindowList::entryFor(*w);
    return std::nullopt;
}

}  // namespace loftwing
