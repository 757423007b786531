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
    // Where the part of the target that the copy shows lies, in
    // window-server coordinates, read afresh: the target's bounds, or of a
    // cropped copy the part of its region inside them (OverlayCrop); none
    // when the window list has no bounds for it or nothing of the region is
    // inside. A point of the copy maps to the same fraction of this.
    virtual std::optional<Rect> shownBounds() const = 0;
    // The copy is in its crop mode: every mouse event goes to the mode
    // (cropSelectionEvent) and nowhere else.
    virtual bool isSelectingCrop() const = 0;
    virtual void cropSelectionEvent(const InputEvent& event) = 0;
    // The panel's own handling of an event: a left press to the view under
    // the pointer, pointer motion to the views that track it.
    virtual void standardSendEvent(const InputEvent& event) = 0;
    // Stops the copy and puts it behind normal windows.
    virtual void sendBehind() = 0;
    // Opens the copy's own menu at a point of the panel (origin bottom-left).
    virtual void showCopyMenu(Point windowPoint) = 0;
};

}  // namespace loftwing
