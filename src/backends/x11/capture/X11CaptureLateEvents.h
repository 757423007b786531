#pragma once

#include "backends/x11/connection/XEventPump.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"

#include <memory>

namespace loftwing {

// Events that xcb read while one of our requests awaited its reply wait in
// xcb's queue: the socket has nothing more to say, so the pump only looks
// again when the loop is about to sleep or more data comes. After such a
// round trip, drainSoon has the pump look on the loop's next turn (once,
// however often it is asked before then). Main thread only.
class X11CaptureLateEvents {
public:
    X11CaptureLateEvents(XEventPump& pump, MainLoop& loop)
        : pump_(pump), loop_(loop), alive_(std::make_shared<X11CaptureLateEvents*>(this)) {}
    X11CaptureLateEvents(const X11CaptureLateEvents&) = delete;
    X11CaptureLateEvents& operator=(const X11CaptureLateEvents&) = delete;

    void drainSoon() {
        thread_.assertOnOwnThread();
        if (pending_) return;
        pending_ = true;
        std::weak_ptr<X11CaptureLateEvents*> alive = alive_;
        loop_.post([alive] {
            if (auto self = alive.lock()) {
                (*self)->pending_ = false;
                (*self)->pump_.drain(false);
            }
        });
    }

private:
    XEventPump& pump_;
    MainLoop& loop_;
    bool pending_ = false;
    std::shared_ptr<X11CaptureLateEvents*> alive_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
