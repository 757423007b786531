#include "backends/x11/windows/X11PingWatch.h"

namespace loftwing {

std::optional<bool> X11PingWatch::responding(xcb_window_t window, bool answersPing) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!answersPing) {
        watches_.erase(window);
        return std::nullopt;
    }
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
    if (!watching_) {
        input_.watchPongs(true);
        watching_ = true;
    }
    const std::optional<xcb_timestamp_t> time = input_.serverTime();
    if (!time || !input_.send({input_.ping(window, *time)})) {
        watches_.erase(window);
        return std::nullopt;
    }
    w.waitingFor = *time;
    w.sentAt = now;
    return w.answering;
}

}  // namespace loftwing
