#pragma once

#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelInput.h"
#include "backends/x11/panel/X11PanelStacking.h"
#include "backends/x11/panel/X11PanelWindow.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/InputEvent.h"
#include "platform/overlay/Panel.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QEventLoop;

namespace loftwing {

// A panel's pointer events, as X11PanelInput translates them, handed to its
// receiver in the order they came. A window drag or a tracking loop
// (nextEventMatching) waits for them in a nested event loop of its own;
// while one waits, and until what it left queued is handed out in a later
// turn, events queue instead, so the receiver never sees one out of order
// or from inside the wait.
//
// A wait ends with the event it waits for, or with none when none can come
// any more: no button is held (asked of the server after each
// buttonCheckMilliseconds without an event, so a release that never reached
// the window ends it too), another client grabbed the pointer (the release
// will not come to us), the panel was ordered out, or the connection broke.
//
// Main thread only.
class X11PanelEventDelivery {
public:
    // How often a waiting loop checks that a button is still held.
    static constexpr int buttonCheckMilliseconds = 100;

    X11PanelEventDelivery(X11PanelFactory& factory, const X11PanelWindow& window, const X11PanelStacking& stacking);
    X11PanelEventDelivery(const X11PanelEventDelivery&) = delete;
    X11PanelEventDelivery& operator=(const X11PanelEventDelivery&) = delete;

    // This part as the panel holding it shares it: the hand-out it posts
    // runs only while the panel lives, and holds it meanwhile. Set once,
    // when the panel is made.
    void bindLifetime(std::weak_ptr<X11PanelEventDelivery> self);

    // Held weakly; it stays alive for each call it receives.
    void setReceiver(std::weak_ptr<PanelEventReceiver> receiver) {
        thread_.assertOnOwnThread();
        receiver_ = std::move(receiver);
    }
    // A pointer event of the panel's window (not an expose).
    void handleEvent(const xcb_generic_event_t& event);
    // A loop waiting for this panel's events waits no more (the panel was
    // ordered out).
    void wake();
    // Panel::nextEventMatching. The caller holds the panel meanwhile.
    std::optional<InputEvent> nextEventMatching(std::uint64_t mask);
    // Panel::performWindowDrag: moves the panel (with setFrame, displayed at
    // once) so that it keeps its offset to the pointer, until the button
    // that pressed mouseDown is released. The caller holds the panel
    // meanwhile.
    void performWindowDrag(const InputEvent& mouseDown, Panel& panel);

private:
    struct Pending {
        InputEvent event;
        Point root;
    };

    void receive(Pending pending);
    void deliver(const Pending& pending);
    // The event with its place in the panel's coordinates, with the frame
    // the panel has now.
    InputEvent handOut(const Pending& pending) const;
    void scheduleFlush();
    void flush();
    // A nested loop starts and ends waiting; what it left queued is handed
    // out once no loop waits any more.
    void beginWait();
    void endWait();
    // The next queued event of a type in the mask, waiting for one.
    std::optional<Pending> takeNext(std::uint64_t mask);
    std::optional<Pending> takeQueued(std::uint64_t mask);
    bool buttonHeld();

    X11PanelFactory& factory_;
    const X11PanelWindow& window_;
    const X11PanelStacking& stacking_;
    std::weak_ptr<X11PanelEventDelivery> self_;
    std::weak_ptr<PanelEventReceiver> receiver_;
    X11PanelInput input_;
    std::deque<Pending> queued_;
    int waiting_ = 0;  // nested loops waiting for events
    bool flushPending_ = false;
    bool woken_ = false;
    bool grabLost_ = false;
    std::vector<QEventLoop*> loops_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
