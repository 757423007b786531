#include "loftwing/pins/PinnedWindowTracker.h"

#include "kestrin/WhileAlive.h"
#include "loftwing/pins/WindowDetector.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace loftwing {

std::shared_ptr<PinnedWindowTracker> PinnedWindowTracker::create(Runtime& rt, OverlayFactory& overlays) {
    std::shared_ptr<PinnedWindowTracker> t(new PinnedWindowTracker(rt, overlays));
    t->startPolling();
    t->startVisibilityReconciliation();
    t->observeAppActivation();
    t->observeAppTermination();
    if (rt.eventPoster)
        rt.eventPoster->setInputStatusHandler(
            whileAlive(t->weak_from_this(), &PinnedWindowTracker::inputStatusChanged));
    return t;
}

PinnedWindowTracker::~PinnedWindowTracker() = default;

void PinnedWindowTracker::startPolling() {
    pollTimer_ = std::make_unique<SuspendableTimer>(rt_.mainLoop, pollInterval, RunLoopMode::Default,
                                                    whileAlive(weak_from_this(),
                                                               &PinnedWindowTracker::pruneClosedWindows));
}

void PinnedWindowTracker::startVisibilityReconciliation() {
    visibilityTimer_ = std::make_unique<SuspendableTimer>(rt_.mainLoop, reconcileInterval, RunLoopMode::Default,
                                                          whileAlive(weak_from_this(),
                                                                     &PinnedWindowTracker::reconcilePinnedWindowOrder));
}

void PinnedWindowTracker::changed() {
    for (SuspendableTimer* timer : {pollTimer_.get(), visibilityTimer_.get()}) {
        if (!timer) continue;
        if (pinnedWindows_.empty()) timer->suspend();
        else timer->resume();
    }
    if (onChange) onChange();
}

void PinnedWindowTracker::observeAppActivation() {
    activationObserver_ = rt_.workspace.notificationCenter().addObserver(
        WorkspaceNotification::DidActivateApplication,
        whileAlive(weak_from_this(), [](PinnedWindowTracker& self, const Notification& n) {
            if (self.pinnedWindows_.empty()) return;
            auto app = applicationFrom(n);
            if (!app) return;
            // Our own activation matters only when it brings one of our
            // windows to the front, which the copies then step behind.
            if (app->processIdentifier == self.rt_.system.processIdentifier() &&
                WindowDetector::ownActiveWindowBounds(self.rt_).empty())
                return;
            // The delayed reconciliation keeps the tracker until it has run.
            self.rt_.mainLoop.after(reconcileAfterActivation,
                                    [keep = self.shared_from_this()] { keep->reconcilePinnedWindowOrder(); });
        }));
}

void PinnedWindowTracker::observeAppTermination() {
    terminationObserver_ = rt_.workspace.notificationCenter().addObserver(
        WorkspaceNotification::DidTerminateApplication,
        whileAlive(weak_from_this(), [](PinnedWindowTracker& self, const Notification& n) {
            auto app = applicationFrom(n);
            if (!app) return;
            std::erase_if(self.inputRefusals_,
                          [&](const auto& entry) { return entry.second.pid == app->processIdentifier; });
            std::vector<WindowID> gone;
            for (const auto& p : self.pinnedWindows_)
                if (p.ownerPID == app->processIdentifier) gone.push_back(p.windowID);
            if (gone.empty()) return;
            self.drop(gone);
            self.changed();
        }));
}

std::optional<PinnedWindow> PinnedWindowTracker::commandTarget(std::optional<WindowID> windowID) const {
    if (!windowID) {
        if (pinnedWindows_.empty()) return std::nullopt;
        return pinnedWindows_.back();
    }
    for (const PinnedWindow& p : pinnedWindows_)
        if (p.windowID == *windowID) return p;
    return std::nullopt;
}

std::shared_ptr<Overlay> PinnedWindowTracker::overlayFor(WindowID windowID) const {
    const auto it = overlays_.find(windowID);
    return it == overlays_.end() ? nullptr : it->second;
}

void PinnedWindowTracker::pin(const ForeignWindow& window) {
    if (isPinned(window.windowID)) return;
    pinnedWindows_.push_back(PinnedWindow::from(window));
    auto overlay = factory_.makeOverlay(window.windowID, window.ownerPID);
    overlay->onUnpinRequested = [weak = weak_from_this(), windowID = window.windowID] {
        if (auto self = weak.lock()) self->unpin(windowID);
    };
    overlays_[window.windowID] = std::move(overlay);
    // Pinned again: its copy says at once what was said of the window before.
    if (auto refusal = inputRefusal(window.windowID)) overlays_[window.windowID]->showInputRefusal(refusal);
    wplog(rt_.log, [&] { return "pin: overlay created for wid=" + std::to_string(window.windowID); });
    rt_.mainLoop.after(reconcileAfterPin,
                       whileAlive(weak_from_this(), &PinnedWindowTracker::reconcilePinnedWindowOrder));
    changed();
}

void PinnedWindowTracker::unpin(WindowID windowID) {
    if (!isPinned(windowID)) return;
    const auto unpinned = commandTarget(windowID);
    drop({windowID});
    if (onUnpinned && unpinned) onUnpinned({*unpinned});
    changed();
}

void PinnedWindowTracker::unpinAll(bool byUser) {
    for (auto& [wid, overlay] : overlays_) overlay->hideOverlay();
    overlays_.clear();
    const std::vector<PinnedWindow> unpinned = std::exchange(pinnedWindows_, {});
    if (byUser && onUnpinned && !unpinned.empty()) onUnpinned(unpinned);
    changed();
}

bool PinnedWindowTracker::isPinned(WindowID windowID) const {
    return std::any_of(pinnedWindows_.begin(), pinnedWindows_.end(),
                       [&](const PinnedWindow& p) { return p.windowID == windowID; });
}

void PinnedWindowTracker::drop(const std::vector<WindowID>& windowIDs) {
    for (WindowID wid : windowIDs) {
        auto it = overlays_.find(wid);
        if (it != overlays_.end()) {
            it->second->hideOverlay();
            overlays_.erase(it);  // releases the copy
        }
        std::erase_if(pinnedWindows_, [&](const PinnedWindow& p) { return p.windowID == wid; });
    }
}

std::optional<InputRefusal> PinnedWindowTracker::inputRefusal(WindowID windowID) const {
    auto it = inputRefusals_.find(windowID);
    if (it == inputRefusals_.end()) return std::nullopt;
    // What was said of a window number now another program's is not its.
    return isPinnedOf(windowID, it->second.pid) ? it->second.refusal : std::nullopt;
}

bool PinnedWindowTracker::isPinnedOf(WindowID windowID, ProcessID pid) const {
    return std::any_of(pinnedWindows_.begin(), pinnedWindows_.end(),
                       [&](const PinnedWindow& p) { return p.windowID == windowID && p.ownerPID == pid; });
}

void PinnedWindowTracker::inputStatusChanged(const InputStatus& status) {
    if (status.refusal) inputRefusals_[status.window] = status;
    else if (auto it = inputRefusals_.find(status.window); it != inputRefusals_.end() && it->second.pid == status.pid)
        inputRefusals_.erase(it);
    auto it = overlays_.find(status.window);
    if (it != overlays_.end() && isPinnedOf(status.window, status.pid)) it->second->showInputRefusal(status.refusal);
}

void PinnedWindowTracker::pruneClosedWindows() {
    if (pinnedWindows_.empty()) return;
    // Each owner's windows, asked once per owner: a pinned window that is
    // still there is among its owner's, and the other windows of the desktop
    // need not be listed.
    std::map<ProcessID, std::set<WindowID>> existing;
    std::vector<WindowID> closed;
    for (const auto& p : pinnedWindows_) {
        auto it = existing.find(p.ownerPID);
        if (it == existing.end()) it = existing.emplace(p.ownerPID, WindowDetector::windowIDsOf(rt_, p.ownerPID)).first;
        if (!it->second.count(p.windowID)) closed.push_back(p.windowID);
    }
    if (closed.empty()) return;
    drop(closed);
    changed();
}

void PinnedWindowTracker::reconcilePinnedWindowOrder() {
    if (pinnedWindows_.empty()) return;
    // While our own settings or About window is active, every copy over it
    // steps behind, as a copy steps behind its real window when that one is
    // in front: nothing of ours is ever hidden by a copy. A copy elsewhere on
    // the screen stays in front.
    //
    // One look at the frontmost application serves both questions; and of
    // the window list, only the pinned windows' owners' entries are read
    // (a pinned window's entry is among its owner's), not one for every
    // window on the screen at every tick.
    const auto frontmost = rt_.workspace.frontmostApplication();
    const std::vector<Rect> ours = WindowDetector::ownActiveWindowBounds(rt_, frontmost.get());
    const auto front = ours.empty() ? WindowDetector::getFrontmostForeignWindow(rt_, frontmost.get()) : std::nullopt;
    std::map<WindowID, Rect> bounds;
    if (!ours.empty()) {
        std::set<ProcessID> owners;
        for (const auto& p : pinnedWindows_) owners.insert(p.ownerPID);
        bounds = WindowDetector::onScreenBoundsOf(rt_, owners);
    }
    auto coversOurs = [&](WindowID windowID) {
        auto b = bounds.find(windowID);
        return b != bounds.end() &&
               std::any_of(ours.begin(), ours.end(), [&](const Rect& r) { return r.intersects(b->second); });
    };
    // Copy: a copy's call may end up changing the set (it never does today,
    // but the walk must not depend on that).
    const auto pinned = pinnedWindows_;
    for (const auto& p : pinned) {
        auto it = overlays_.find(p.windowID);
        if (it == overlays_.end()) continue;
        auto overlay = it->second;
        if (coversOurs(p.windowID) || (front && front->windowID == p.windowID)) overlay->sendBehind();
        else overlay->bringToFront();
    }
}

}  // namespace loftwing
