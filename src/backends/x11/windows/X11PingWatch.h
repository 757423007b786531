#pragma once

#include "backends/x11/input/X11SyntheticInput.h"
#include "platform/base/MainLoop.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace loftwing {

// Whether a window's program still answers the window manager's ping
// (_NET_WM_PING), for the windows asked about (the pinned ones, whose copies
// read their entry twice a second). Each time a window is asked about, a
// ping is sent unless one is on its way (at most one every kPingInterval),
// with the server's time (one round trip);
// the program counts as not answering once a ping has waited kNoAnswerAfter
// without its answer, and as answering again at its next answer. Windows
// that do not list _NET_WM_PING in WM_PROTOCOLS are not known (nothing);
// the caller says which do, from what it has read of the window.
//
// Pings and answers go over a connection of its own ($DISPLAY), which
// watches the root window for the answers. Any thread (the window list is
// read on the capture queue too): a mutex guards it.
class X11PingWatch {
public:
    static constexpr double kPingInterval = 1.0;
    static constexpr double kNoAnswerAfter = 2.0;

    explicit X11PingWatch(std::string display = {}) : input_(std::move(display)) {}

    // Whether the program of the window answers; nothing when that cannot
    // be known (it takes no pings, or the display cannot be reached).
    std::optional<bool> responding(xcb_window_t window, bool answersPing);

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        std::optional<xcb_timestamp_t> waitingFor;  // the ping on its way
        Clock::time_point sentAt;
        bool answering = true;
    };
    std::mutex mutex_;
    X11SyntheticInput input_;
    bool watching_ = false;
    std::unordered_map<xcb_window_t, Watch> watches_;
};

}  // namespace loftwing
