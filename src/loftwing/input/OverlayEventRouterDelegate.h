#pragma once

#include "loftwing/overlay/OverlayPause.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/WindowServer.h"
#include "platform/overlay/InputEvent.h"

#include <optional>

namespace loftwing {

// What an OverlayEventRouter needs of its floating copy. Main loop only.
class OverlayEventRouterDelegate {
public:
    virtual ~OverlayEventRouterDelegate() = default;
    virtual WindowID targetWindowID() const = 0;
    virtual ProcessID targetPID() const = 0;
    // The copy is in front (its live state).
    virtual bool isPinVisible() const = 0;
    // The copy cannot be live now, and why (OverlayPause).
    virtual bool isPaused() const = 0;
    virtual OverlayPause::Reason pauseReason() const = 0;
    // The panel's frame size in points.
    virtual Size panelSize() const = 0;
    // The target's bounds in window-server coordinates, read afresh; none
    // when the window list has no bounds for it.
    virtual std::optional<Rect> targetBounds() const = 0;
    // The panel's own handling of an event: a left press to the view under
    // the pointer, pointer motion to the views that track it.
    virtual void standardSendEvent(const InputEvent& event) = 0;
    // Stops the copy and puts it behind normal windows.
    virtual void sendBehind() = 0;
    // Opens the copy's own menu at a point of the panel (origin bottom-left).
    virtual void showCopyMenu(Point windowPoint) = 0;
};

}  // namespace loftwing
