#include "backends/x11/windows/X11ClientList.h"

#include "backends/linux/session/LinuxProcess.h"

#include <algorithm>
#include <set>

namespace loftwing {

std::vector<xcb_window_t> X11ClientList::unlisted(const std::vector<xcb_window_t>& listed) {
    const std::set<xcb_window_t> now(listed.begin(), listed.end());
    std::lock_guard lock(mutex_);
    std::vector<xcb_window_t> out;
    for (const auto& entry : listed_)
        if (!now.count(entry.first)) out.push_back(entry.first);
    return out;
}

bool X11ClientList::remember(const X11ClientWindow& w, bool listed) {
    std::unique_lock lock(mutex_);
    if (listed) {
        const auto [it, added] = listed_.try_emplace(w.id, w.owner.pid);
        if (!added && it->second == w.owner.pid) return true;
        it->second = w.owner.pid;
        lock.unlock();
        wplog(log_, [&] {
            return "window owner: wid=" + std::to_string(w.id) + " owner=" + std::to_string(w.owner.pid) +
                   " found by " + X11WindowOwner::describe(w.owner.source);
        });
        return true;
    }
    auto it = listed_.find(w.id);
    if (it == listed_.end()) return false;
    if (!w.viewable && it->second == w.owner.pid) return true;
    listed_.erase(it);
    return false;
}

void X11ClientList::forget(xcb_window_t id) {
    std::lock_guard lock(mutex_);
    listed_.erase(id);
}

bool X11ClientList::processRunning(ProcessID pid) {
    if (processes_)
        if (auto running = processes_->running(pid)) return *running;
    return LinuxProcess::isRunning(pid);
}

bool X11ClientList::ownerAlive(ProcessID owner, const Snapshot& snapshot) {
    if (!X11WindowOwner::isXClient(owner)) return processRunning(owner);
    return std::any_of(snapshot.windows.begin(), snapshot.windows.end(),
                       [&](const X11ClientWindow& w) { return w.owner.pid == owner; });
}

bool X11ClientList::ownerAlive(ProcessID owner) {
    if (!X11WindowOwner::isXClient(owner)) return processRunning(owner);
    auto snap = snapshot();
    return snap && ownerAlive(owner, *snap);
}

std::shared_ptr<const X11ClientList::Snapshot> X11ClientList::snapshot() {
    const std::optional<std::uint64_t> generation = cache_.generation();
    if (generation) {
        std::lock_guard lock(mutex_);
        if (last_ && lastGeneration_ == *generation) return last_;
    }
    XRootState root = cache_.rootState();
    if (!root.stacking) return nullptr;
    std::vector<xcb_window_t> ids(root.stacking->rbegin(), root.stacking->rend());
    const std::size_t listedCount = ids.size();
    const std::vector<xcb_window_t> withdrawn = unlisted(ids);
    ids.insert(ids.end(), withdrawn.begin(), withdrawn.end());

    Snapshot snap;
    snap.currentDesktop = root.currentDesktop;
    snap.active = root.active;
    const std::set<xcb_window_t> listed(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(listedCount));
    std::vector<X11ClientWindow> read = cache_.read(ids);
    // Windows that vanished between the requests are missing from what was read.
    std::set<xcb_window_t> present;
    for (auto& w : read) {
        present.insert(w.id);
        if (remember(w, listed.count(w.id) > 0)) snap.windows.push_back(std::move(w));
    }
    for (xcb_window_t id : ids)
        if (!present.count(id)) forget(id);
    auto out = std::make_shared<const Snapshot>(std::move(snap));
    // Kept only when nothing changed while it was read.
    if (generation && cache_.generation() == generation) {
        std::lock_guard lock(mutex_);
        last_ = out;
        lastGeneration_ = *generation;
    }
    return out;
}

std::optional<X11ClientWindow> X11ClientList::window(xcb_window_t id) {
    XRootState root = cache_.rootState();
    if (!root.stacking) return std::nullopt;
    const bool listed = std::find(root.stacking->begin(), root.stacking->end(), id) != root.stacking->end();
    if (!listed) {
        std::lock_guard lock(mutex_);
        if (!listed_.count(id)) return std::nullopt;
    }
    auto read = cache_.read({id});
    if (read.empty()) {
        forget(id);
        return std::nullopt;
    }
    if (!remember(read.front(), listed)) return std::nullopt;
    return std::move(read.front());
}

}  // namespace loftwing
