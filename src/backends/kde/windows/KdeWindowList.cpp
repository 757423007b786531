#include "backends/kde/windows/KdeWindowList.h"

#include <algorithm>
#include <unordered_map>

namespace loftwing {

KdeWindow& KdeWindowList::add(WindowID id, std::string uuid) {
    remove(id);
    KdeWindow& w = windows_[id];
    w.id = id;
    w.uuid = std::move(uuid);
    mapOrder_.push_back(id);
    return w;
}

KdeWindow* KdeWindowList::find(WindowID id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

const KdeWindow* KdeWindowList::find(WindowID id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

void KdeWindowList::remove(WindowID id) {
    if (!windows_.erase(id)) return;
    mapOrder_.erase(std::remove(mapOrder_.begin(), mapOrder_.end(), id), mapOrder_.end());
}

void KdeWindowList::setStacking(std::vector<std::string> uuidsBottomToTop) { stacking_ = std::move(uuidsBottomToTop); }

std::vector<const KdeWindow*> KdeWindowList::frontToBack() const {
    std::unordered_map<std::string, const KdeWindow*> byUuid;
    for (const auto& [id, w] : windows_)
        if (w.ready) byUuid.emplace(w.uuid, &w);
    std::vector<const KdeWindow*> out;
    out.reserve(byUuid.size());
    // Not stacked yet: in front, the newest first.
    std::set<std::string> stacked(stacking_.begin(), stacking_.end());
    for (auto it = mapOrder_.rbegin(); it != mapOrder_.rend(); ++it) {
        const KdeWindow& w = windows_.at(*it);
        if (w.ready && !stacked.count(w.uuid)) out.push_back(&w);
    }
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        auto found = byUuid.find(*it);
        if (found == byUuid.end()) continue;
        out.push_back(found->second);
        byUuid.erase(found);  // a uuid named twice is listed once
    }
    return out;
}

const KdeWindow* KdeWindowList::activeWindow() const {
    for (const KdeWindow* w : frontToBack())
        if (w->state & KdeWindowState::Active) return w;
    return nullptr;
}

const KdeWindow* KdeWindowList::frontWindowOf(ProcessID pid) const {
    const KdeWindow* hidden = nullptr;
    for (const KdeWindow* w : frontToBack()) {
        if (w->pid != pid) continue;
        if (!offscreenCause(*w)) return w;
        if (!hidden) hidden = w;
    }
    return hidden;
}

bool KdeWindowList::hasWindowsOf(ProcessID pid) const {
    return std::any_of(windows_.begin(), windows_.end(), [pid](const auto& item) { return item.second.pid == pid; });
}

int KdeWindowList::layerOf(const KdeWindow& w) {
    const std::uint32_t hidden = KdeWindowState::SkipTaskbar | KdeWindowState::SkipSwitcher;
    return (w.state & hidden) == hidden ? KdeWindowLayer::Dock : KdeWindowLayer::Normal;
}

const char* KdeWindowList::offscreenCause(const KdeWindow& w) const {
    if (w.state & KdeWindowState::Minimized) return WindowOffscreenCause::Minimised;
    if (currentDesktop_ && !(w.state & KdeWindowState::OnAllDesktops) && !w.desktops.empty() &&
        !w.desktops.count(*currentDesktop_))
        return WindowOffscreenCause::OnAnotherDesktop;
    return nullptr;
}

WindowListEntry KdeWindowList::entryFor(const KdeWindow& w) const {
    WindowListEntry e;
    e.number = w.id;
    e.ownerPID = w.pid;
    e.layer = layerOf(w);
    e.name = w.title;
    e.bounds = w.geometry;
    const char* offscreen = offscreenCause(w);
    e.isOnscreen = offscreen == nullptr;
    if (offscreen) e.offscreenCause = offscreen;
    return e;
}

std::vector<WindowListEntry> KdeWindowList::entries(std::uint32_t options, std::optional<ProcessID> owner) const {
    std::vector<WindowListEntry> out;
    for (const KdeWindow* w : frontToBack()) {
        if (owner && w->pid != owner) continue;
        if ((options & WindowListOption::ExcludeDesktopElements) && layerOf(*w) == KdeWindowLayer::Dock) continue;
        if ((options & WindowListOption::OnScreenOnly) && offscreenCause(*w)) continue;
        out.push_back(entryFor(*w));
    }
    return out;
}

}  // namespace loftwing
