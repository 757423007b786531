#include "backends/gnome/windows/GnomeWindowList.h"

#include <algorithm>
#include <set>

namespace loftwing {

void GnomeWindowList::replace(std::vector<GnomeWindow> windows) {
    // A window told twice is listed once (the first told).
    std::set<WindowID> seen;
    windows.erase(
        std::remove_if(windows.begin(), windows.end(),
                       [&seen](const GnomeWindow& w) { return w.id == kNullWindowID || !seen.insert(w.id).second; }),
        windows.end());
    std::stable_sort(windows.begin(), windows.end(),
                     [](const GnomeWindow& a, const GnomeWindow& b) { return a.stacking > b.stacking; });
    windows_ = std::move(windows);
}

const GnomeWindow* GnomeWindowList::find(WindowID id) const {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const GnomeWindow& w) { return w.id == id; });
    return it == windows_.end() ? nullptr : &*it;
}

const GnomeWindow* GnomeWindowList::focusedWindow() const {
    auto it = std::find_if(windows_.begin(), windows_.end(), [](const GnomeWindow& w) { return w.focused; });
    return it == windows_.end() ? nullptr : &*it;
}

const GnomeWindow* GnomeWindowList::frontWindowOf(ProcessID pid) const {
    const GnomeWindow* hidden = nullptr;
    for (const GnomeWindow& w : windows_) {
        if (w.pid != pid) continue;
        if (!offscreenCause(w)) return &w;
        if (!hidden) hidden = &w;
    }
    return hidden;
}

bool GnomeWindowList::hasWindowsOf(ProcessID pid) const {
    return std::any_of(windows_.begin(), windows_.end(), [pid](const GnomeWindow& w) { return w.pid == pid; });
}

int GnomeWindowList::layerOf(const GnomeWindow& w) {
    if (w.skipTaskbar) return GnomeWindowLayer::Dock;
    return w.above ? GnomeWindowLayer::Floating : GnomeWindowLayer::Normal;
}

const char* GnomeWindowList::offscreenCause(const GnomeWindow& w) {
    if (w.minimized) return WindowOffscreenCause::Minimised;
    if (!w.onActiveWorkspace) return WindowOffscreenCause::OnAnotherDesktop;
    return nullptr;
}

WindowListEntry GnomeWindowList::entryFor(const GnomeWindow& w) {
    WindowListEntry e;
    e.number = w.id;
    e.ownerPID = w.pid;
    e.layer = layerOf(w);
    e.name = w.title;
    e.bounds = w.frame;
    const char* offscreen = offscreenCause(w);
    e.isOnscreen = offscreen == nullptr;
    if (offscreen) e.offscreenCause = offscreen;
    return e;
}

std::vector<WindowListEntry> GnomeWindowList::entries(std::uint32_t options, std::optional<ProcessID> owner) const {
    std::vector<WindowListEntry> out;
    for (const GnomeWindow& w : windows_) {
        if (owner && w.pid != owner) continue;
        if ((options & WindowListOption::ExcludeDesktopElements) && layerOf(w) == GnomeWindowLayer::Dock) continue;
        if ((options & WindowListOption::OnScreenOnly) && offscreenCause(w)) continue;
        out.push_back(entryFor(w));
    }
    return out;
}

}  // namespace loftwing
