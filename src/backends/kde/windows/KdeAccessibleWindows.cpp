#include "backends/kde/windows/KdeAccessibleWindows.h"

namespace loftwing {

KdeAccessibleWindows::KdeAccessibleWindows(KdeWindowSource& source) : source_(source) {
    token_ = source_.observe([this] { windowsChanged(); });
    windowsChanged();
}

KdeAccessibleWindows::~KdeAccessibleWindows() { source_.unobserve(token_); }

void KdeAccessibleWindows::windowsChanged() {
    std::map<WindowID, Known> now;
    for (const KdeWindow* w : source_.windows().frontToBack())
        if (w->pid && w->geometry) now[w->id] = Known{*w->pid, w->title.value_or(""), *w->geometry};
    std::lock_guard<std::mutex> lock(mutex_);
    known_ = std::move(now);
}

AXElementRef KdeAccessibleWindows::inWindowFrame(ProcessID pid, WindowID window) {
    if (!tree_) return nullptr;
    Known w;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = known_.find(window);
        if (it == known_.end() || it->second.pid != pid) return nullptr;
        w = it->second;
    }
    return tree_->findWindow(pid, Rect(0, 0, w.geometry.width(), w.geometry.height()), w.title);
}

std::optional<Point> KdeAccessibleWindows::surfacePoint(WindowID window, Point screenPoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = known_.find(window);
    if (it == known_.end()) return std::nullopt;
    return Point{screenPoint.x - it->second.geometry.x(), screenPoint.y - it->second.geometry.y()};
}

}  // namespace loftwing
