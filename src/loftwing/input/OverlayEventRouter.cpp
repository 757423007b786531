// What happens to each mouse and scroll event that reaches a floating copy:
// it goes to a grip, is dropped, is forwarded to the real window's process,
// scrolls the real window through accessibility, or switches to the real
// window.

#include "loftwing/input/OverlayEventRouter.h"

#include "loftwing/app/Preferences.h"
#include "loftwing/input/AXScroller.h"
#include "loftwing/input/EventForwarder.h"
#include "loftwing/pins/WindowLevelManager.h"

namespace loftwing {

namespace {

bool isRelease(EventType type) {
    using enum EventType;
    return type == LeftMouseUp || type == RightMouseUp || type == OtherMouseUp;
}
bool isDrag(EventType type) {
    using enum EventType;
    return type == LeftMouseDragged || type == RightMouseDragged || type == OtherMouseDragged;
}
bool isPress(EventType type) {
    using enum EventType;
    return type == LeftMouseDown || type == RightMouseDown || type == OtherMouseDown;
}

}  // namespace

void OverlayEventRouter::sendEvent(const InputEvent& event) {
    using enum EventType;
    const EventType type = event.type;

    // The crop mode takes the mouse and the wheel: the user is choosing the
    // part to show.
    if (copy_.isSelectingCrop()) {
        copy_.cropSelectionEvent(event);
        return;
    }

    // 1. A move drag is under way: everything goes its usual way.
    if (moveDragInProgress_) {
        copy_.standardSendEvent(event);
        if (type == LeftMouseUp) moveDragInProgress_ = false;
        return;
    }

    const bool isPinVisible = copy_.isPinVisible();

    // 2 and 3: the grips.
    if (sendToGrip(event, isPinVisible)) return;

    // The copy's own menu: Super + right click on a copy in front opens it,
    // and the rest of that click goes nowhere.
    if (openCopyMenu(event, isPinVisible)) return;

    // A paused copy's window cannot take input: a press switches to it,
    // the rest of its gestures and scrolling are dropped.
    if (isPinVisible && copy_.isPaused() && (isPress(type) || isRelease(type) || isDrag(type) || type == ScrollWheel)) {
        if (isPress(type)) switchToPausedWindow();
        return;
    }

    const bool newSystem = Preferences::isNewSystem(rt_.system);

    // 4. Scrolling on a new system goes through accessibility, whatever comes of it.
    if (type == ScrollWheel && isPinVisible && newSystem && Preferences::forwardEvents(rt_.defaults, rt_.system)) {
        scrollThroughAccessibility(event);
        return;
    }

    // 5. A new system: presses switch, releases and drags are dropped.
    if (newSystem && routeOnNewSystem(event, isPinVisible)) return;

    // 6. Forwarding.
    if (isPinVisible && Preferences::forwardEvents(rt_.defaults, rt_.system)) {
        forwardOrSend(event);
        return;
    }

    // 7.
    copy_.standardSendEvent(event);
}

bool OverlayEventRouter::openCopyMenu(const InputEvent& event, bool isPinVisible) {
    using enum EventType;
    // The menu may have taken the release (a popup grabs the pointer): a
    // new right press starts afresh.
    if (event.type == RightMouseDown) menuClickInProgress_ = false;
    if (menuClickInProgress_) {
        if (event.type == RightMouseUp) menuClickInProgress_ = false;
        return event.type == RightMouseUp || event.type == RightMouseDragged;
    }
    if (!isPinVisible || event.type != RightMouseDown || !(event.modifierFlags & ModifierFlag::Command)) return false;
    menuClickInProgress_ = true;
    copy_.showCopyMenu(event.locationInWindow);
    return true;
}

bool OverlayEventRouter::sendToGrip(const InputEvent& event, bool isPinVisible) {
    const Point l = event.locationInWindow;
    const double width = copy_.panelSize().width;
    const bool inMoveZone = l.x <= gripZone && l.y <= gripZone;
    const bool inResizeZone = l.x >= width - gripZone && l.y <= gripZone;
    const bool leftPress = isPinVisible && event.type == EventType::LeftMouseDown;

    // 2. A press in the move zone: the move grip drags the panel.
    if (leftPress && inMoveZone) {
        moveDragInProgress_ = true;
        copy_.standardSendEvent(event);
        return true;
    }
    // 3. A press in the resize zone: the resize grip tracks the resize.
    if (leftPress && inResizeZone) {
        copy_.standardSendEvent(event);
        return true;
    }
    return false;
}

void OverlayEventRouter::switchToPausedWindow() {
    activateRealWindow();
    // A window off screen matches no window of the raise (which looks
    // among those on screen): activating its application brings its
    // window back (un-minimised, or to the current desktop).
    if (OverlayPause::isOffScreen(copy_.pauseReason())) rt_.workspace.activate(copy_.targetPID(), 0);
}

bool OverlayEventRouter::routeOnNewSystem(const InputEvent& event, bool isPinVisible) {
    if (!isPinVisible) {
        copy_.standardSendEvent(event);
        return true;
    }
    if (isRelease(event.type) || isDrag(event.type)) return true;
    if (isPress(event.type)) {
        activateRealWindow();
        return true;
    }
    return false;
}

void OverlayEventRouter::forwardOrSend(const InputEvent& event) {
    using enum EventType;
    const EventType type = event.type;
    if (type == LeftMouseDown) {
        if (event.modifierFlags & ModifierFlag::Command) activateRealWindow();
        else EventForwarder::forward(rt_, event, copy_);
        return;
    }
    if (isRelease(type) || isDrag(type) || type == RightMouseDown || type == OtherMouseDown || type == ScrollWheel) {
        EventForwarder::forward(rt_, event, copy_);
        return;
    }
    copy_.standardSendEvent(event);
}

void OverlayEventRouter::activateRealWindow() {
    const WindowID windowID = copy_.targetWindowID();
    wplog(rt_.log, [&] { return "overlay: switching to real window wid=" + std::to_string(windowID); });
    copy_.sendBehind();
    WindowLevelManager::raiseWindow(rt_, copy_.targetPID(), windowID, true);
}

void OverlayEventRouter::scrollThroughAccessibility(const InputEvent& event) {
    const Size size = copy_.panelSize();
    const double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0)) return;
    const auto b = copy_.shownBounds();
    if (!b) return;
    const Point l = event.locationInWindow;
    const double dy = event.scrollingDeltaY;
    if (dy == 0) return;  // the horizontal delta has no use on this route
    const Point p{b->x() + b->width() * l.x / w, b->y() + b->height() * (h - l.y) / h};
    AXScroller::scroll(rt_, copy_.targetPID(), copy_.targetWindowID(), dy, p);
}

}  // namespace loftwing
