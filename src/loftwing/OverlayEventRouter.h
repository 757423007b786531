#pragma once

#include "loftwing/OverlayEventRouterDelegate.h"
#include "loftwing/Runtime.h"
#include "platform/InputEvent.h"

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
    void endMoveDrag() { moveDragInProgress_ = false; }

private:
    void scrollThroughAccessibility(const InputEvent& event);

    Runtime& rt_;
    OverlayEventRouterDelegate& copy_;
    // A click in the move zone started a move; cleared by the next left
    // mouse-up and when the copy leaves the front.
    bool moveDragInProgress_ = false;
};

}  // namespace loftwing
