// What happens to each mouse and scroll event that reaches a floating copy:
// it goes to a grip, is dropped, is forwarded to the real window's process,
// scrolls the real window through accessibility, or switches to the real
// window.

#include "loftwing/AXScroller.h"
#include "loftwing/EventForwarder.h"
#include "loftwing/Preferences.h"
#include "loftwing/WindowLevelManager.h"
#include "loftwing/WindowOverlay.h"

namespace loftwing {

namespace {

// From this version on, presses switch to the real window and only
// scrolling reaches it (through accessibility).
constexpr int kNewSystemMajor = 27;

bool isRelease(std::uint32_t type) {
    using namespace InputEventType;
    return type == LeftMouseUp || type == RightMouseUp || type == OtherMouseUp;
}
bool isDrag(std::uint32_t type) {
    using namespace InputEventType;
    return type == LeftMouseDragged || type == RightMouseDragged || type == OtherMouseDragged;
}
bool isPress(std::uint32_t type) {
    using namespace InputEventType;
    return type == LeftMouseDown || type == RightMouseDown || type == OtherMouseDown;
}

}  // namespace

bool WindowOverlay::forwardEvents(Runtime& rt) { return Preferences::forwardEvents(rt.defaults, rt.system); }

void WindowOverlay::sendEvent(const InputEvent& event) {
    using namespace InputEventType;
    const std::uint32_t type = event.type;

    // 1. A move drag is under way: everything goes its usual way.
    if (moveDragInProgress_) {
        standardSendEvent(event);
        if (type == LeftMouseUp) moveDragInProgress_ = false;
        return;
    }

    const Point l = event.locationInWindow;
    const double width = panel_->frame().width();
    const bool inMoveZone = l.x <= gripZone && l.y <= gripZone;
    const bool inResizeZone = l.x >= width - gripZone && l.y <= gripZone;

    // 2. A press in the move zone: the move grip drags the panel.
    if (isPinVisible_ && type == LeftMouseDown && inMoveZone) {
        moveDragInProgress_ = true;
        standardSendEvent(event);
        return;
    }
    // 3. A press in the resize zone: the resize grip tracks the resize.
    if (isPinVisible_ && type == LeftMouseDown && inResizeZone) {
        standardSendEvent(event);
        return;
    }

    // A paused copy's window cannot take input: a press switches to it,
    // the rest of its gestures and scrolling are dropped.
    if (isPinVisible_ && pause_.paused() && (isPress(type) || isRelease(type) || isDrag(type) || type == ScrollWheel)) {
        if (!isPress(type)) return;
        activateRealWindow();
        // A window off screen matches no window of the raise (which looks
        // among those on screen): activating its application brings its
        // window back (un-minimised, or to the current desktop).
        if (pause_.reason() == OverlayPause::Reason::NotOnScreen) rt_.workspace.activate(targetPID_, 0);
        return;
    }

    const bool newSystem = rt_.system.isOperatingSystemAtLeast(kNewSystemMajor);

    // 4. Scrolling on a new system goes through accessibility, whatever comes of it.
    if (type == ScrollWheel && isPinVisible_ && newSystem && forwardEvents(rt_)) {
        scrollThroughAccessibility(event);
        return;
    }

    // 5. A new system: presses switch, releases and drags are dropped.
    if (newSystem) {
        if (!isPinVisible_) {
            standardSendEvent(event);
            return;
        }
        if (isRelease(type) || isDrag(type)) return;
        if (isPress(type)) {
            activateRealWindow();
            return;
        }
    }

    // 6. Forwarding.
    if (isPinVisible_ && forwardEvents(rt_)) {
        if (type == LeftMouseDown) {
            if (event.modifierFlags & ModifierFlag::Command) activateRealWindow();
            else EventForwarder::forward(rt_, event, *this);
            return;
        }
        if (isRelease(type) || isDrag(type) || type == RightMouseDown || type == OtherMouseDown ||
            type == ScrollWheel) {
            EventForwarder::forward(rt_, event, *this);
            return;
        }
        standardSendEvent(event);
        return;
    }

    // 7.
    standardSendEvent(event);
}

// The panel's own handling: a left press goes to the view under the pointer
// (a visible grip takes it; otherwise it ends in mouseDown), pointer motion
// to the views that track it. Everything else has no taker.
void WindowOverlay::standardSendEvent(const InputEvent& event) {
    using namespace InputEventType;
    switch (event.type) {
        case LeftMouseDown: {
            for (View* v = canvas_->hitTest(event.locationInWindow); v; v = v->superview())
                if (v->mouseDown(event, *panel_)) return;
            mouseDown(event);
            return;
        }
        case MouseMoved:
        case MouseEntered:
        case MouseExited:
            canvas_->dispatchTrackingEvent(event);
            return;
        default:
            return;
    }
}

void WindowOverlay::mouseDown(const InputEvent&) { activateRealWindow(); }

void WindowOverlay::activateRealWindow() {
    wplog(rt_.log, [&] { return "overlay: switching to real window wid=" + std::to_string(targetWindowID_); });
    sendBehind();
    WindowLevelManager::raiseWindow(rt_, targetPID_, targetWindowID_, true);
}

void WindowOverlay::scrollThroughAccessibility(const InputEvent& event) {
    const Size size = panel_->frame().size;
    const double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0)) return;
    const auto b = windowBounds(rt_, targetWindowID_);
    if (!b) return;
    const Point l = event.locationInWindow;
    const double dy = event.scrollingDeltaY;
    if (dy == 0) return;  // the horizontal delta has no use on this route
    const Point p{b->x() + b->width() * l.x / w, b->y() + b->height() * (h - l.y) / h};
    AXScroller::scroll(rt_, targetPID_, targetWindowID_, dy, p);
}

}  // namespace loftwing
