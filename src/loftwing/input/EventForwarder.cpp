#include "loftwing/input/EventForwarder.h"

#include <cmath>
#include <limits>

namespace loftwing::EventForwarder {

namespace {

EventSourceRef eventSource(Runtime& rt) {
    auto& state = rt.eventForwarder;
    if (!state.sourceMade) {
        state.eventSource = rt.eventPoster->createEventSource(EventSourceState::CombinedSession);
        state.sourceMade = true;
    }
    return state.eventSource;
}

// These tell the receiving application which of its windows lies under the
// synthetic pointer, although that window is behind the copy.
void setTargetFields(SyntheticEvent& e, ProcessID pid, WindowID windowID) {
    e.setIntegerValueField(EventField::EventTargetUnixProcessID, pid);
    e.setIntegerValueField(EventField::MouseEventWindowUnderMousePointer, windowID);
    e.setIntegerValueField(EventField::MouseEventWindowUnderMousePointerThatCanHandleThisEvent, windowID);
    e.setIntegerValueField(EventField::TargetWindowNumber, windowID);
    e.setIntegerValueField(EventField::TargetWindowFlag, 1);
}

bool isOtherButtonType(EventType type) {
    return type == EventType::OtherMouseDown || type == EventType::OtherMouseUp || type == EventType::OtherMouseDragged;
}

void postMouse(Runtime& rt, const InputEvent& event, Point p, WindowID windowID, ProcessID pid) {
    auto mapping = mouseType(event.type);
    if (!mapping) return;
    auto posted = rt.eventPoster->createMouseEvent(eventSource(rt), mapping->type, p, mapping->button);
    if (!posted) return;
    posted->setFlags(forwardedFlags(event.modifierFlags));
    posted->setIntegerValueField(EventField::MouseEventClickState, std::max<std::int64_t>(event.clickCount, 1));
    posted->setDoubleValueField(EventField::MouseEventPressure, event.pressure);
    if (isOtherButtonType(mapping->type))
        posted->setIntegerValueField(EventField::MouseEventButtonNumber, event.buttonNumber);
    setTargetFields(*posted, pid, windowID);
    rt.eventPoster->postToPid(pid, *posted);
}

void postScroll(Runtime& rt, const InputEvent& event, Point p, WindowID windowID, ProcessID pid) {
    const double dy = event.scrollingDeltaY, dx = event.scrollingDeltaX;
    const bool precise = event.hasPreciseScrollingDeltas;
    auto posted = rt.eventPoster->createScrollWheelEvent(
        eventSource(rt), precise ? ScrollUnit::Pixel : ScrollUnit::Line, 2, scrollSteps(dy), scrollSteps(dx), 0);
    if (!posted) return;
    if (precise) {
        posted->setIntegerValueField(EventField::ScrollWheelEventIsContinuous, 1);
        posted->setDoubleValueField(EventField::ScrollWheelEventPointDeltaAxis1, dy);
        posted->setDoubleValueField(EventField::ScrollWheelEventPointDeltaAxis2, dx);
    }
    posted->setFlags(forwardedFlags(event.modifierFlags));
    posted->setLocation(p);
    setTargetFields(*posted, pid, windowID);
    rt.eventPoster->postToPid(pid, *posted);
}

}  // namespace

std::optional<MouseMapping> mouseType(EventType type) {
    using enum EventType;
    switch (type) {
    case LeftMouseDown: return MouseMapping{EventType::LeftMouseDown, MouseButton::Left};
    case LeftMouseUp: return MouseMapping{EventType::LeftMouseUp, MouseButton::Left};
    case RightMouseDown: return MouseMapping{EventType::RightMouseDown, MouseButton::Right};
    case RightMouseUp: return MouseMapping{EventType::RightMouseUp, MouseButton::Right};
    case LeftMouseDragged: return MouseMapping{EventType::LeftMouseDragged, MouseButton::Left};
    case RightMouseDragged: return MouseMapping{EventType::RightMouseDragged, MouseButton::Right};
    case OtherMouseDown: return MouseMapping{EventType::OtherMouseDown, MouseButton::Center};
    case OtherMouseUp: return MouseMapping{EventType::OtherMouseUp, MouseButton::Center};
    case OtherMouseDragged: return MouseMapping{EventType::OtherMouseDragged, MouseButton::Center};
    default: return std::nullopt;
    }
}

std::int32_t scrollSteps(double delta) {
    if (delta == 0 || std::isnan(delta)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Beyond the 32-bit range the step is held at its end.
    const auto rounded = static_cast<std::int32_t>(std::fmax(lo, std::fmin(hi, std::round(delta))));
    if (rounded == 0) return delta > 0 ? 1 : -1;
    return rounded;
}

void postClick(Runtime& rt, ProcessID pid, WindowID windowID, Point p) {
    if (!rt.eventPoster) return;
    for (EventType type : {EventType::LeftMouseDown, EventType::LeftMouseUp}) {
        auto posted = rt.eventPoster->createMouseEvent(eventSource(rt), type, p, MouseButton::Left);
        if (!posted) return;
        posted->setIntegerValueField(EventField::MouseEventClickState, 1);
        setTargetFields(*posted, pid, windowID);
        rt.eventPoster->postToPid(pid, *posted);
    }
}

std::uint64_t forwardedFlags(std::uint64_t flags) { return flags & ModifierFlag::ShiftControlOptionCommand; }

void forward(Runtime& rt, const InputEvent& event, const OverlayEventRouterDelegate& overlay) {
    if (!rt.eventPoster) return;
    const auto b = overlay.shownBounds();
    if (!b) return;
    const Size size = overlay.panelSize();
    const double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0)) return;
    const Point l = event.locationInWindow;
    const double fx = l.x / w, fy = (h - l.y) / h;
    // A drag that has left the copy is not forwarded.
    if (!(fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)) return;
    const Point p{b->x() + fx * b->width(), b->y() + fy * b->height()};
    if (event.type == EventType::ScrollWheel) postScroll(rt, event, p, overlay.targetWindowID(), overlay.targetPID());
    else postMouse(rt, event, p, overlay.targetWindowID(), overlay.targetPID());
}

}  // namespace loftwing::EventForwarder
