#include "backends/x11/X11PingWatch.h"

namespace loftwing {

std::optional<bool> X11PingWatch::responding(xcb_window_t window, ProcessID pid, double rootX, double rootY) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    Watch& w = watches_[window];
    if (w.waitingFor && input_.ponged(window, *w.waitingFor)) {
        w.waitingFor.reset();
        w.answering = true;
    }
    if (w.waitingFor) {
        if (now - w.sentAt >= std::chrono::duration<double>(kNoAnswerAfter)) w.answering = false;
        return w.answering;
    }
    if (now - w.sentAt < std::chrono::duration<double>(kPingInterval)) return w.answering;
    // Whether it takes pings, and the server's time for this one.
    const auto hit = input_.locate(window, pid, rootX, rootY);
    if (!hit || !hit->answersPing) {
        watches_.erase(window);
        return std::nullopt;
    }
    if (!watching_) {
        input_.watchPongs(true);
        watching_ = true;
    }
    if (!input_.send({input_.ping(window, hit->deepest.time)})) {
        watches_.erase(window);
        return std::nullopt;
    }
    w.waitingFor = hit->deepest.time;
    w.sentAt = now;
    return w.answering;
}

}  // namespace loftwing
