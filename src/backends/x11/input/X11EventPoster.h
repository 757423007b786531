#pragma once

#include "backends/linux/atspi/AtspiTree.h"
#include "backends/x11/input/X11InputRoute.h"
#include "backends/x11/input/X11SyntheticInput.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/EventPoster.h"

#include <bitset>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace loftwing {

class X11EventSource : public EventSource {
public:
    explicit X11EventSource(EventSourceState s) : state(s) {}
    const EventSourceState state;
};

// Posts the copy's mouse and scroll events to the real window as synthetic
// core X events, without activating or raising it.
//
// The target is the client window named in the event's target-window field
// (it must still have the owner posted to, see X11WindowOwner); each event goes to the
// deepest mapped window under the point, with the point in that window's and
// in root coordinates, no subwindow, same screen, the server's current time,
// no propagation and event mask 0, which delivers it to the client that made
// the window whatever events it selected (toolkits reading the pointer
// through XInput 2 select no core pointer events at all).
//
// A press begins a gesture with that window: an EnterNotify (mode Normal,
// detail Ancestor) first, which GTK needs before it takes pointer events;
// then, unless the target holds the input focus already, a FocusIn (mode
// Normal, detail Nonlinear) to the target window, without which Qt asks the
// window manager to activate it on a press; then the ButtonPress. Qt takes
// the focus change only once it has handled every X event it read with it,
// so the press must reach it later: when the target answers _NET_WM_PING,
// the events after the FocusIn wait until its answer to a ping sent after
// the FocusIn has come back, and kSettleAfterPong more (at most
// kPongTimeout in all). The waiting is done on the main loop, never by
// blocking it; later events queue up behind it in order. Drags are
// MotionNotify events with the held buttons in the state, releases go to the
// window of the first press (as under the server's implicit grab), and the
// release of the last held button ends the gesture with a FocusOut and a
// LeaveNotify. A gesture still open when a press for another window comes is
// ended first, its buttons released. A release or drag whose press was not
// posted is dropped. The input focus itself is never moved.
//
// A scroll step is a press and a release of button 4 (up) or 5 (down), 6
// (left) or 7 (right), one pair per whole line, inside an Enter/Leave pair
// (or inside the open gesture). Events in pixel units are counted out in
// steps of kPointsPerWheelStep points, the remainder kept for the next event
// to the same window.
//
// Not every toolkit takes these events: the route of each target window is
// chosen once, from the toolkit of its process (X11InputRoute), and logged
// once. Qt reads wheels only through XInput 2: with an accessibility scroll
// set, its vertical scroll goes to the scroll bar under the point instead
// (its horizontal scroll is lost). Firefox and Chromium act on none of these
// events: with the accessibility press and wheel set, a left click (press
// and release on the same target) becomes the default action of the element
// under the release, and the wheel's pixels, both ways, a scroll of the
// element under the point; other buttons and drags are not posted to them.
// GTK 4 takes no synthetic pointer event either: its left clicks go the same
// way, its wheel's notches (or exact pixels) to the scroll bar of the pane
// under the point.
//
// Modifiers: Command → Mod4 (Super), Option → Mod1, Control, Shift. Buttons:
// left 1, middle 2, right 3; other button number n (3 and up) → n + 5, past
// the wheel buttons (3 is back, 8; 4 is forward, 9).
//
// When a target is gone in the middle (its window destroyed, an event
// refused), its gesture is forgotten and nothing else happens. Main thread
// only, as posting is.
class X11EventPoster : public EventPoster {
public:
    static constexpr double kPointsPerWheelStep = 50;
    // At most this many steps per axis and event.
    static constexpr int kMaxWheelSteps = 100;

    static constexpr double kSettleAfterPong = 0.01;
    static constexpr double kPongTimeout = 0.25;

    // display: the display to post to ("" is $DISPLAY). loop: where events
    // wait for a toolkit to take a focus change.
    // log: where unexpected X errors go (stderr when none), and where the
    // route chosen for each target is said, once per target.
    X11EventPoster(MainLoop& loop, std::string display = {}, DiagnosticLog* log = nullptr);
    ~X11EventPoster() override;
    X11EventPoster(const X11EventPoster&) = delete;
    X11EventPoster& operator=(const X11EventPoster&) = delete;

    EventSourceRef createEventSource(EventSourceState state) override;
    std::optional<SyntheticEvent> createMouseEvent(const EventSourceRef& source, EventType type, Point location,
                                                   MouseButton button) override;
    std::optional<SyntheticEvent> createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                         std::uint32_t wheelCount, std::int32_t wheel1,
                                                         std::int32_t wheel2, std::int32_t wheel3) override;
    void postToPid(ProcessID pid, const SyntheticEvent& event) override;

    // Scrolls a window through accessibility: the process, the window, the
    // vertical delta in points (a line is kPointsPerWheelStep; positive moves
    // towards the top) and the point in root coordinates.
    using AccessibilityScroll = std::function<void(ProcessID, WindowID, double deltaY, Point)>;
    void setAccessibilityScroll(AccessibilityScroll route) {
        thread_.assertOnOwnThread();
        accessibilityScroll_ = std::move(route);
    }

    // For targets that act on no synthetic event (X11InputRoute::Accessible):
    // a left click at a point in root coordinates, and a scroll by pixels
    // (positive: towards the left and the top) at a point.
    using AccessibilityPress = std::function<void(ProcessID, WindowID, Point)>;
    void setAccessibilityPress(AccessibilityPress route) {
        thread_.assertOnOwnThread();
        accessibilityPress_ = std::move(route);
    }
    using AccessibilityWheel = std::function<void(ProcessID, WindowID, double deltaX, double deltaY, Point)>;
    void setAccessibilityWheel(AccessibilityWheel route) {
        thread_.assertOnOwnThread();
        accessibilityWheel_ = std::move(route);
    }
    // For targets whose wheel moves their scroll bars' values
    // (X11InputRoute::AccessibleWheelByBar): the wheel's whole notches, or a
    // trackpad's exact pixels, both ways (positive: towards the left and
    // the top), at a point in root coordinates.
    using AccessibilityBarWheel = std::function<void(ProcessID, WindowID, const AtspiTree::BarWheel&, Point)>;
    void setAccessibilityBarWheel(AccessibilityBarWheel route) {
        thread_.assertOnOwnThread();
        accessibilityBarWheel_ = std::move(route);
    }

    // The toolkit of a target's process. Replaceable for tests.
    std::function<X11InputRoute::Toolkit(ProcessID)> toolkitOf;

    // The server's time now (read on the poster's own connection), for
    // requests that must carry a real time; nothing when the display
    // cannot be reached.
    std::optional<std::uint32_t> serverTime() {
        thread_.assertOnOwnThread();
        return input_.serverTime();
    }

private:
    using Wire = X11SyntheticInput::Wire;
    using Hit = X11SyntheticInput::Hit;
    using Place = X11SyntheticInput::Place;

    // The press, drags and release of one or more buttons on one window.
    struct Gesture {
        xcb_window_t top = XCB_WINDOW_NONE;
        // The last point, in the window entered at the first press (the grab window).
        Place at;
        std::bitset<256> held;
        bool focusLent = false;
        bool open() const { return top != XCB_WINDOW_NONE; }
    };

    // The route of a target, chosen at its first event (and again when its
    // window number has another owner).
    X11InputRoute::Kind routeOf(ProcessID pid, xcb_window_t top);
    void postAccessibleButton(ProcessID pid, xcb_window_t top, const SyntheticEvent& event);
    void postButton(ProcessID pid, xcb_window_t top, const SyntheticEvent& event);
    void postWheel(ProcessID pid, xcb_window_t top, const SyntheticEvent& event);
    // Hands a wheel step to the window's accessibility route, if it takes
    // one; false when the wheel goes as X events.
    bool scrollByAccessibility(ProcessID pid, xcb_window_t top, const SyntheticEvent& event);
    // The point in the target, and in the window of its gesture if one is
    // open; the gesture is forgotten when the target or that window is gone.
    std::optional<Hit> locate(ProcessID pid, xcb_window_t top, Point point);
    // Ends the open gesture: its buttons released, the focus taken back, the
    // pointer gone.
    void endGesture();
    std::uint16_t heldMask() const;
    // Queues events for sending, in order, after those waiting already;
    // pingAfter: then wait for that target to answer a ping.
    void deliver(xcb_window_t target, std::vector<Wire> out, bool pingAfter = false);
    // Sends what is queued, up to the next wait.
    void sendQueued();
    void checkWait();
    // The whole steps of an axis of a scroll event.
    int wheelSteps(const SyntheticEvent& event, int axis, xcb_window_t top);

    struct Batch {
        xcb_window_t target;
        std::vector<Wire> events;
        bool pingAfter;
    };
    struct Wait {
        xcb_window_t target;
        xcb_timestamp_t time;
        TimePoint deadline;
        std::optional<TimePoint> settled;  // when the pong came, plus the settling time
    };

    MainLoop& loop_;
    DiagnosticLog* log_;
    X11SyntheticInput input_;
    Gesture gesture_;
    std::deque<Batch> queued_;
    std::optional<Wait> wait_;
    std::shared_ptr<Timer> waitTimer_;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    xcb_window_t remainderTarget_ = XCB_WINDOW_NONE;
    double pointRemainder_[2] = {0, 0};
    AccessibilityScroll accessibilityScroll_;
    AccessibilityPress accessibilityPress_;
    AccessibilityWheel accessibilityWheel_;
    AccessibilityBarWheel accessibilityBarWheel_;
    struct ChosenRoute {
        ProcessID pid;
        X11InputRoute::Kind kind;
        X11InputRoute::Toolkit toolkit;
    };
    std::unordered_map<xcb_window_t, ChosenRoute> routes_;
    // The target of a left press that went through accessibility.
    xcb_window_t accessiblePress_ = XCB_WINDOW_NONE;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
