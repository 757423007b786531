#include "backends/kde/input/KdeEventPoster.h"

#include <cmath>
#include <limits>
#include <string>

namespace loftwing {

namespace {
bool isMouseType(EventType type) {
    using enum EventType;
    switch (type) {
    case LeftMouseDown:
    case LeftMouseUp:
    case LeftMouseDragged:
    case RightMouseDown:
    case RightMouseUp:
    case RightMouseDragged:
    case OtherMouseDown:
    case OtherMouseUp:
    case OtherMouseDragged: return true;
    default: return false;
    }
}
}  // namespace

KdeEventPoster::KdeEventPoster(MainLoop& loop, DiagnosticLog& log, KdeAccessibleWindows& windows,
                               AtspiAccessibleInput& input)
    : loop_(loop), log_(log), windows_(windows), input_(input), alive_(std::make_shared<KdeEventPoster*>(this)) {
    scroll_ = [&input](ProcessID pid, WindowID window, double dx, double dy, Point at) {
        input.scroll(pid, window, dx, dy, at);
    };
    // Told on the accessibility queue; handed to the main loop.
    std::weak_ptr<KdeEventPoster*> alive = alive_;
    input_.setStatusSink([alive, &loop](const InputStatus& status) {
        loop.post([alive, status] {
            if (auto self = alive.lock()) (*self)->reportInputStatus(status);
        });
    });
}

KdeEventPoster::~KdeEventPoster() { input_.setStatusSink(nullptr); }

EventSourceRef KdeEventPoster::createEventSource(EventSourceState state) {
    thread_.assertOnOwnThread();
    return std::make_shared<KdeEventSource>(state);
}

std::optional<SyntheticEvent> KdeEventPoster::createMouseEvent(const EventSourceRef& source, EventType type,
                                                               Point location, MouseButton button) {
    thread_.assertOnOwnThread();
    if (!isMouseType(type)) return std::nullopt;
    return SyntheticEvent::mouse(source, type, location, button);
}

std::optional<SyntheticEvent> KdeEventPoster::createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                                     std::uint32_t wheelCount, std::int32_t wheel1,
                                                                     std::int32_t wheel2, std::int32_t wheel3) {
    thread_.assertOnOwnThread();
    if (wheelCount < 1 || wheelCount > 3) return std::nullopt;
    return SyntheticEvent::scrollWheel(source, units, wheelCount, {wheel1, wheel2, wheel3}, Point{});
}

void KdeEventPoster::logRoute(ProcessID pid, WindowID window) {
    if (!routed_.insert({window, pid}).second) return;
    wplog(log_, [&] {
        return "input route: wid=" + std::to_string(window) + " pid=" + std::to_string(pid) +
               " toolkit=any: left clicks through accessibility (default action), the wheel through accessibility "
               "(scroll of the element under the point); other buttons and drags are not forwarded";
    });
}

void KdeEventPoster::postToPid(ProcessID pid, const SyntheticEvent& event) {
    thread_.assertOnOwnThread();
    const auto number = event.integerField(EventField::TargetWindowNumber);
    if (!number || *number <= 0 || *number > std::numeric_limits<std::uint32_t>::max()) return;
    const auto window = static_cast<WindowID>(*number);
    logRoute(pid, window);
    const std::optional<Point> at = windows_.surfacePoint(window, event.location);
    if (!at) return;  // the window is gone
    if (event.kind == SyntheticEvent::Kind::ScrollWheel) {
        auto delta = [&](std::size_t axis, std::uint32_t preciseField) {
            const double d = event.units == ScrollUnit::Pixel
                                 ? event.doubleField(preciseField).value_or(event.wheels[axis])
                                 : event.wheels[axis] * kPointsPerLine;
            return std::isfinite(d) ? d : 0.0;
        };
        const double dy = delta(0, EventField::ScrollWheelEventPointDeltaAxis1);
        const double dx = event.wheelCount >= 2 ? delta(1, EventField::ScrollWheelEventPointDeltaAxis2) : 0.0;
        if ((dx != 0 || dy != 0) && scroll_) scroll_(pid, window, dx, dy, *at);
        return;
    }
    if (event.type == EventType::LeftMouseDown) {
        pressed_ = window;
    } else if (event.type == EventType::LeftMouseUp) {
        // A click is a press and a release on the same window.
        if (pressed_ == window) input_.press(pid, window, *at);
        pressed_.reset();
    }
}

}  // namespace loftwing
