#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/connection/XEventPump.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace loftwing {

// Tells the application when the display's screens change, as RandR reports
// it on the root window: a new size of the root window (a resolution
// change), a monitor given a new mode or place (a CRTC change), a monitor
// plugged in or out (an output change).
//
// One change arrives as a burst of events (setting a mode sends a screen
// change, an output and a CRTC notification, and the new root size another
// screen change; on real monitors each mode set may hold the server for a
// while), so events are folded together until none has come for
// quietPeriod. Then the backend's own users of the geometry are told first
// (beforeAnnouncing: the copies' panels take the new primary height), and the
// application's screen-parameters notification is posted on its
// notification centre; its observers find the new geometry in X11Screens.
//
// A display without RandR never changes its screens; nothing is watched then.
// Main thread only.
class X11ScreenChangeWatcher {
public:
    static constexpr double quietPeriod = 0.25;

    X11ScreenChangeWatcher(XConnection& x, XEventPump& pump, MainLoop& loop, NotificationCenter& center,
                           DiagnosticLog& log);
    ~X11ScreenChangeWatcher();
    X11ScreenChangeWatcher(const X11ScreenChangeWatcher&) = delete;
    X11ScreenChangeWatcher& operator=(const X11ScreenChangeWatcher&) = delete;

    // Whether the server reports screen changes to us.
    bool watching() const {
        thread_.assertOnOwnThread();
        return firstEvent_ != 0;
    }

    std::function<void()> beforeAnnouncing;

private:
    // Asks RandR for the root window's changes; false when it cannot.
    bool selectChanges();
    // A RandR event of the kinds selected: the root size, a CRTC, an output.
    bool isScreenChange(const xcb_generic_event_t& event) const;
    void handleEvent(const xcb_generic_event_t& event);
    void settleAfter(double seconds);
    // Announces the change once the burst is over, or waits for its end.
    void settle();

    XConnection& x_;
    XEventPump& pump_;
    MainLoop& loop_;
    NotificationCenter& center_;
    DiagnosticLog& log_;
    XEventPump::Token token_ = 0;
    std::uint8_t firstEvent_ = 0;        // RandR's first event number; 0 while not watching
    bool crtcAndOutputChanges_ = false;  // RandR 1.2 or later
    int eventsInBurst_ = 0;              // folded into the coming announcement
    TimePoint lastEvent_ = 0;
    // Held weakly by the delayed settle, which does nothing once we are gone.
    std::shared_ptr<X11ScreenChangeWatcher*> alive_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
