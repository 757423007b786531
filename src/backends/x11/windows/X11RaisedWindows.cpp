#include "backends/x11/windows/X11RaisedWindows.h"

namespace loftwing {

void X11RaisedWindows::raised(ProcessID owner, xcb_window_t window) {
    std::lock_guard lock(mutex_);
    last_[owner] = window;
}

std::optional<xcb_window_t> X11RaisedWindows::take(ProcessID owner) {
    std::lock_guard lock(mutex_);
    auto it = last_.find(owner);
    if (it == last_.end()) return std::nullopt;
    const xcb_window_t window = it->second;
    last_.erase(it);
    return window;
}

}  // namespace loftwing
