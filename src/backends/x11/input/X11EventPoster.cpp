#include "backends/x11/input/X11EventPoster.h"

#include "platform/overlay/InputEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace loftwing {

namespace {

std::uint16_t modifierState(std::uint64_t flags) {
    std::uint16_t state = 0;
    if (flags & ModifierFlag::Shift) state |= XCB_MOD_MASK_SHIFT;
    if (flags & ModifierFlag::Control) state |= XCB_MOD_MASK_CONTROL;
    if (flags & ModifierFlag::Option) state |= XCB_MOD_MASK_1;
    if (flags & ModifierFlag::Command) state |= XCB_MOD_MASK_4;
    return state;
}

// The state bit of a button; the server has bits for buttons 1 to 5 only.
std::uint16_t buttonMask(unsigned button) {
    return button >= 1 && button <= 5 ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1)) : 0;
}

enum class Action { Press, Release, Drag };
struct ButtonAction {
    Action action;
    xcb_button_t button;
};

xcb_button_t otherButton(const SyntheticEvent& e) {
    const std::int64_t n = e.integerField(EventField::MouseEventButtonNumber).value_or(2);
    if (n <= 2) return 2;
    // 4 to 7 are the wheel's; the further buttons come after them.
    return static_cast<xcb_button_t>(std::min<std::int64_t>(n + 5, 255));
}

std::optional<ButtonAction> buttonAction(const SyntheticEvent& e) {
    switch (e.type) {
    case EventType::LeftMouseDown: return ButtonAction{Action::Press, 1};
    case EventType::LeftMouseUp: return ButtonAction{Action::Release, 1};
    case EventType::LeftMouseDragged: return ButtonAction{Action::Drag, 1};
    case EventType::RightMouseDown: return ButtonAction{Action::Press, 3};
    case EventType::RightMouseUp: return ButtonAction{Action::Release, 3};
    case EventType::RightMouseDragged: return ButtonAction{Action::Drag, 3};
    case EventType::OtherMouseDown: return ButtonAction{Action::Press, otherButton(e)};
    case EventType::OtherMouseUp: return ButtonAction{Action::Release, otherButton(e)};
    case EventType::OtherMouseDragged: return ButtonAction{Action::Drag, otherButton(e)};
    default: return std::nullopt;
    }
}

bool isMouseType(EventType type) {
    SyntheticEvent probe;
    probe.type = type;
    return buttonAction(probe).has_value();
}

}  // namespace

X11EventPoster::X11EventPoster(MainLoop& loop, std::string display, DiagnosticLog* log)
    : toolkitOf(&X11InputRoute::toolkitOf), loop_(loop), log_(log), input_(std::move(display), log) {}

X11EventPoster::~X11EventPoster() {
    if (waitTimer_) waitTimer_->invalidate();
}

EventSourceRef X11EventPoster::createEventSource(EventSourceState state) {
    thread_.assertOnOwnThread();
    return std::make_shared<X11EventSource>(state);
}

std::optional<SyntheticEvent> X11EventPoster::createMouseEvent(const EventSourceRef& source, EventType type,
                                                               Point location, MouseButton button) {
    thread_.assertOnOwnThread();
    if (!isMouseType(type)) return std::nullopt;
    return SyntheticEvent::mouse(source, type, location, button);
}

std::optional<SyntheticEvent> X11EventPoster::createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                                     std::uint32_t wheelCount, std::int32_t wheel1,
                                                                     std::int32_t wheel2, std::int32_t wheel3) {
    thread_.assertOnOwnThread();
    if (wheelCount < 1 || wheelCount > 3) return std::nullopt;
    Point at;
    if (auto p = input_.pointer()) at = Point{double(p->first), double(p->second)};
    return SyntheticEvent::scrollWheel(source, units, wheelCount, {wheel1, wheel2, wheel3}, at);
}

X11InputRoute::Kind X11EventPoster::routeOf(ProcessID pid, xcb_window_t top) {
    if (auto it = routes_.find(top); it != routes_.end() && it->second.pid == pid) return it->second.kind;
    const auto toolkit = toolkitOf ? toolkitOf(pid) : X11InputRoute::Toolkit::Other;
    const auto kind = X11InputRoute::kindFor(toolkit);
    routes_[top] = ChosenRoute{pid, kind, toolkit};
    if (log_)
        wplog(*log_, [&] {
            return "input route: wid=" + std::to_string(top) + " pid=" + std::to_string(pid) +
                   " toolkit=" + X11InputRoute::nameOf(toolkit) + ": " + X11InputRoute::describe(kind);
        });
    return kind;
}

void X11EventPoster::postToPid(ProcessID pid, const SyntheticEvent& event) {
    thread_.assertOnOwnThread();
    const auto window = event.integerField(EventField::TargetWindowNumber);
    if (!window || *window <= 0 || *window > std::numeric_limits<std::uint32_t>::max()) return;
    const auto top = static_cast<xcb_window_t>(*window);
    const auto route = routeOf(pid, top);
    if (event.kind == SyntheticEvent::Kind::ScrollWheel) postWheel(pid, top, event);
    else if (route == X11InputRoute::Kind::Accessible || route == X11InputRoute::Kind::AccessibleWheelByBar)
        postAccessibleButton(pid, top, event);
    else postButton(pid, top, event);
}

void X11EventPoster::postAccessibleButton(ProcessID pid, xcb_window_t top, const SyntheticEvent& event) {
    // A click is a left press and release on one target; the element under
    // the release takes it, as a real click acts on release.
    if (event.type == EventType::LeftMouseDown) {
        accessiblePress_ = top;
    } else if (event.type == EventType::LeftMouseUp) {
        const bool clicked = accessiblePress_ == top;
        accessiblePress_ = XCB_WINDOW_NONE;
        if (clicked && accessibilityPress_) accessibilityPress_(pid, top, event.location);
    }
}

std::uint16_t X11EventPoster::heldMask() const {
    std::uint16_t mask = 0;
    for (unsigned b = 1; b <= 5; ++b)
        if (gesture_.held.test(b)) mask |= buttonMask(b);
    return mask;
}

void X11EventPoster::endGesture() {
    if (!gesture_.open()) return;
    const Gesture& g = gesture_;
    std::vector<Wire> out;
    Place at = g.at;
    at.state = heldMask();
    for (unsigned b = 1; b < g.held.size(); ++b) {
        if (!g.held.test(b)) continue;
        out.push_back(input_.button(false, static_cast<xcb_button_t>(b), at));
        at.state &= static_cast<std::uint16_t>(~buttonMask(b));
    }
    if (g.focusLent) out.push_back(X11SyntheticInput::focus(false, g.top));
    out.push_back(input_.crossing(false, at, false));
    const xcb_window_t target = g.top;
    gesture_ = Gesture{};
    deliver(target, std::move(out));
}

std::optional<X11EventPoster::Hit> X11EventPoster::locate(ProcessID pid, xcb_window_t top, Point point) {
    const bool inGesture = gesture_.top == top;
    const xcb_window_t grab = inGesture ? gesture_.at.window : xcb_window_t{XCB_WINDOW_NONE};
    auto hit = input_.locate(top, pid, point.x, point.y, grab);
    if (!hit) {
        // The target, or the window its gesture went to, is gone.
        if (inGesture) gesture_ = Gesture{};
        return std::nullopt;
    }
    lastTime_ = hit->deepest.time;
    return hit;
}

void X11EventPoster::deliver(xcb_window_t target, std::vector<Wire> out, bool pingAfter) {
    if (out.empty() && !pingAfter) return;
    queued_.push_back(Batch{target, std::move(out), pingAfter});
    sendQueued();
}

void X11EventPoster::sendQueued() {
    while (!wait_ && !queued_.empty()) {
        Batch batch = std::move(queued_.front());
        queued_.pop_front();
        // A refused event means its window is gone: whatever the gesture
        // expected of it is over, and so is waiting for it.
        if (!input_.send(batch.events)) {
            if (gesture_.top == batch.target) gesture_ = Gesture{};
            continue;
        }
        if (!batch.pingAfter) continue;
        input_.watchPongs(true);
        const Wire ping = input_.ping(batch.target, lastTime_);
        if (ping.destination == XCB_WINDOW_NONE || !input_.send({ping})) {
            input_.watchPongs(false);
            continue;
        }
        wait_ = Wait{batch.target, lastTime_, loop_.now() + kPongTimeout, std::nullopt};
        if (!waitTimer_ || !waitTimer_->isValid())
            waitTimer_ = loop_.repeating(0.002, RunLoopMode::Common, [this] { checkWait(); });
    }
}

void X11EventPoster::checkWait() {
    if (!wait_) return;
    const TimePoint now = loop_.now();
    if (!wait_->settled && input_.ponged(wait_->target, wait_->time)) wait_->settled = now + kSettleAfterPong;
    const bool over = now >= wait_->deadline || (wait_->settled && now >= *wait_->settled);
    if (!over) return;
    wait_.reset();
    input_.watchPongs(false);
    sendQueued();
    if (!wait_ && waitTimer_) waitTimer_->invalidate();
}

void X11EventPoster::postButton(ProcessID pid, xcb_window_t top, const SyntheticEvent& event) {
    const auto what = buttonAction(event);
    if (!what) return;
    const bool sameTarget = gesture_.top == top;
    // A release or drag belongs to a press that was posted.
    if (what->action != Action::Press && !(sameTarget && gesture_.held.test(what->button))) return;
    const auto hit = locate(pid, top, event.location);
    if (!hit) return;
    const std::uint16_t mods = modifierState(event.flags);
    if (gesture_.open() && !sameTarget) endGesture();
    std::vector<Wire> out;

    if (!gesture_.open()) {
        gesture_.top = top;
        gesture_.at = hit->deepest;
        Place enter = hit->deepest;
        enter.state = mods;
        out.push_back(input_.crossing(true, enter, hit->topHasFocus));
        if (!hit->topHasFocus) {
            out.push_back(X11SyntheticInput::focus(true, top));
            gesture_.focusLent = true;
            // The rest waits until the target has taken the focus change.
            if (hit->answersPing) {
                deliver(top, std::move(out), true);
                out.clear();
            }
        }
    } else {
        // In the gesture's own window, as the server reports a grabbed
        // pointer (the point may lie outside it).
        gesture_.at = hit->grab;
    }
    Gesture& g = gesture_;
    // The state holds the modifiers and the buttons held before the event.
    auto at = [&] {
        Place p = g.at;
        p.state = static_cast<std::uint16_t>(mods | heldMask());
        return p;
    };
    const xcb_button_t b = what->button;
    switch (what->action) {
    case Action::Press:
        // A press of a button held already: its release was lost (it
        // happened off the copy); the toolkit gets it first.
        if (g.held.test(b)) {
            out.push_back(input_.button(false, b, at()));
            g.held.reset(b);
        }
        out.push_back(input_.button(true, b, at()));
        g.held.set(b);
        break;
    case Action::Drag: out.push_back(input_.motion(at())); break;
    case Action::Release:
        out.push_back(input_.button(false, b, at()));
        g.held.reset(b);
        if (g.held.none()) {
            if (g.focusLent) out.push_back(X11SyntheticInput::focus(false, top));
            out.push_back(input_.crossing(false, at(), false));
            gesture_ = Gesture{};
        }
        break;
    }
    deliver(top, std::move(out));
}

int X11EventPoster::wheelSteps(const SyntheticEvent& event, int axis, xcb_window_t top) {
    const double wheel = event.wheels[static_cast<std::size_t>(axis)];
    if (event.units == ScrollUnit::Line)
        return static_cast<int>(std::clamp<double>(wheel, -kMaxWheelSteps, kMaxWheelSteps));
    // Pixel units: the exact deltas when given, else the wheel's pixels.
    const auto precise = event.doubleField(axis == 0 ? EventField::ScrollWheelEventPointDeltaAxis1
                                                     : EventField::ScrollWheelEventPointDeltaAxis2);
    double points = precise && std::isfinite(*precise) ? *precise : wheel;
    if (remainderTarget_ != top) {
        remainderTarget_ = top;
        pointRemainder_[0] = pointRemainder_[1] = 0;
    }
    double& remainder = pointRemainder_[axis];
    points += remainder;
    const double steps = std::trunc(points / kPointsPerWheelStep);
    remainder = points - steps * kPointsPerWheelStep;
    return static_cast<int>(std::clamp<double>(steps, -kMaxWheelSteps, kMaxWheelSteps));
}

void X11EventPoster::postWheel(ProcessID pid, xcb_window_t top, const SyntheticEvent& event) {
    if (scrollByAccessibility(pid, top, event)) return;
    const int vertical = wheelSteps(event, 0, top);
    const int horizontal = wheelSteps(event, 1, top);
    if (vertical == 0 && horizontal == 0) return;
    const bool inGesture = gesture_.top == top;
    const auto hit = locate(pid, top, event.location);
    if (!hit) return;
    if (gesture_.open() && !inGesture) endGesture();

    // Inside a gesture the wheel goes where the buttons went; otherwise the
    // pointer enters for the steps and leaves again.
    Place at = inGesture ? hit->grab : hit->deepest;
    at.state = static_cast<std::uint16_t>(modifierState(event.flags) | (inGesture ? heldMask() : 0));
    std::vector<Wire> out;
    if (!inGesture) out.push_back(input_.crossing(true, at, hit->topHasFocus));
    auto steps = [&](int count, xcb_button_t positive, xcb_button_t negative) {
        const xcb_button_t b = count > 0 ? positive : negative;
        Place released = at;
        released.state |= buttonMask(b);
        for (int i = 0; i < std::abs(count); ++i) {
            out.push_back(input_.button(true, b, at));
            out.push_back(input_.button(false, b, released));
        }
    };
    steps(vertical, 4, 5);
    steps(horizontal, 6, 7);
    if (!inGesture) out.push_back(input_.crossing(false, at, false));
    deliver(top, std::move(out));
}

namespace {

// A wheel event as a scroll bar's route takes it: notches for a wheel's
// lines, a trackpad's exact pixels otherwise.
AtspiTree::BarWheel barWheelOf(const SyntheticEvent& event) {
    AtspiTree::BarWheel wheel;
    if (event.units == ScrollUnit::Line) {
        wheel.notchesY = event.wheels[0];
        wheel.notchesX = event.wheels[1];
        return wheel;
    }
    auto exact = [&](int axis, std::uint32_t field) {
        const double d = event.doubleField(field).value_or(event.wheels[axis]);
        return std::isfinite(d) ? d : 0.0;
    };
    wheel.pixelsY = exact(0, EventField::ScrollWheelEventPointDeltaAxis1);
    wheel.pixelsX = exact(1, EventField::ScrollWheelEventPointDeltaAxis2);
    return wheel;
}

}  // namespace

bool X11EventPoster::scrollByAccessibility(ProcessID pid, xcb_window_t top, const SyntheticEvent& event) {
    const auto route = routeOf(pid, top);
    if (route == X11InputRoute::Kind::AccessibleWheelByBar) {
        if (!accessibilityBarWheel_) return false;
        const AtspiTree::BarWheel wheel = barWheelOf(event);
        if (wheel.notchesX != 0 || wheel.notchesY != 0 || wheel.pixelsX != 0 || wheel.pixelsY != 0)
            accessibilityBarWheel_(pid, top, wheel, event.location);
        return true;
    }
    const bool page = route == X11InputRoute::Kind::Accessible;
    if (page ? !accessibilityWheel_ : route != X11InputRoute::Kind::CoreButtonsWheelByBar || !accessibilityScroll_)
        return false;
    // The accessibility routes scroll by points: a line counts as much as a
    // wheel step, or, for a page, as many pixels as a notch scrolls it on
    // the real window, both ways.
    const double pagePixels = page ? X11InputRoute::pixelsPerNotch(routes_[top].toolkit) : 0;
    const double perLine = pagePixels > 0 ? pagePixels : kPointsPerWheelStep;
    auto delta = [&](int axis, std::uint32_t preciseField) {
        const double d = event.units == ScrollUnit::Pixel ? event.doubleField(preciseField).value_or(event.wheels[axis])
                                                          : event.wheels[axis] * perLine;
        return std::isfinite(d) ? d : 0.0;
    };
    const double deltaY = delta(0, EventField::ScrollWheelEventPointDeltaAxis1);
    // A page moves both ways; a Qt bar route moves vertical bars only, and
    // the horizontal delta is lost there.
    const double deltaX = page ? delta(1, EventField::ScrollWheelEventPointDeltaAxis2) : 0;
    if (deltaX == 0 && deltaY == 0) return true;
    if (page) accessibilityWheel_(pid, top, deltaX, deltaY, event.location);
    else if (deltaY != 0) accessibilityScroll_(pid, top, deltaY, event.location);
    return true;
}

}  // namespace loftwing
