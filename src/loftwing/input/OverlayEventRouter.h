#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/input/OverlayEventRouterDelegate.h"
#include "platform/overlay/InputEvent.h"

namespace loftwing {

// Decides, for each mouse and scroll event that reaches a floating copy,
// whether it goes to a grip, is dropped, is forwarded to the real window's
// process (EventForwarder), scrolls the real window through accessibility
// (AXScroller), or switches to the real window. Main loop only.
class OverlayEventRouter {
public:
    static constexpr double gripZone = 28;  // the corner squares whose clicks reach the grips

    // The delegate is the copy, which owns the router.
    OverlayEventRouter(Runtime& rt, OverlayEventRouterDelegate& copy) : rt_(rt), copy_(copy) {}
    OverlayEventRouter(const OverlayEventRouter&) = delete;
    OverlayEventRouter& operator=(const OverlayEventRouter&) = delete;

    // Routes one event the panel received.
    void sendEvent(const InputEvent& event);
    // The switch: the copy goes behind and the real window is raised and
    // activated.
    void activateRealWindow();
    // Ends a move drag started in the move zone (the copy left the front).
    void endMoveDrag() {
        moveDragInProgress_ = false;
        menuClickInProgress_ = false;
    }

private:
    // The steps of sendEvent. A press in a grip's corner goes to the grip:
    // true when it did.
    bool sendToGrip(const InputEvent& event, bool isPinVisible);
    // Super + right press on a copy in front opens the copy's menu; the
    // drags and the release of that click are dropped. True when it took
    // the event.
    bool openCopyMenu(const InputEvent& event, bool isPinVisible);
    // A press on a paused copy: switches to the real window, and brings it
    // back on screen when that is what paused the copy.
    void switchToPausedWindow();
    // On a new system: an event of a hidden pin goes its usual way, a press
    // switches, a release or a drag is dropped; true when it was one of these.
    bool routeOnNewSystem(const InputEvent& event, bool isPinVisible);
    // With forwarding on: a left press switches with Command and is
    // forwarded without; other presses, releases, drags and scrolling are
    // forwarded; the rest goes its usual way.
    void forwardOrSend(const InputEvent& event);
    void scrollThroughAccessibility(const InputEvent& event);

    Runtime& rt_;
    OverlayEventRouterDelegate& copy_;
    // A click in the move zone started a move; cleared by the next left
    // mouse-up and when the copy leaves the front.
    bool moveDragInProgress_ = false;
    // A Super + right press opened the copy's menu; cleared by the next
    // right mouse-up or press and when the copy leaves the front.
    bool menuClickInProgress_ = false;
};

}  // namespace loftwing
