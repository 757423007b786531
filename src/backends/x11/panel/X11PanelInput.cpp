#include "backends/x11/panel/X11PanelInput.h"

#include "backends/x11/input/X11KeyCodeMap.h"

#include <cstdlib>

namespace loftwing {

namespace {

struct ButtonKind {
    EventType down, up;
    std::int64_t number;
};

std::optional<ButtonKind> buttonKind(xcb_button_t b) {
    using enum EventType;
    switch (b) {
    case 1: return ButtonKind{LeftMouseDown, LeftMouseUp, 0};
    case 2: return ButtonKind{OtherMouseDown, OtherMouseUp, 2};
    case 3: return ButtonKind{RightMouseDown, RightMouseUp, 1};
    case 4:
    case 5:
    case 6:
    case 7: return std::nullopt;  // the wheel
    default: return ButtonKind{OtherMouseDown, OtherMouseUp, static_cast<std::int64_t>(b) - 5};
    }
}

}  // namespace

Point X11PanelInput::locationInPanel(Point root, const Rect& frame, double primaryHeight) {
    return {root.x - frame.x(), (primaryHeight - root.y) - frame.y()};
}

std::optional<X11PanelInput::Translated> X11PanelInput::translate(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_BUTTON_PRESS: return press(reinterpret_cast<const xcb_button_press_event_t&>(event));
    case XCB_BUTTON_RELEASE: return release(reinterpret_cast<const xcb_button_release_event_t&>(event));
    case XCB_MOTION_NOTIFY: return motion(reinterpret_cast<const xcb_motion_notify_event_t&>(event));
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: return crossing(event);
    default: return std::nullopt;
    }
}

X11PanelInput::Translated X11PanelInput::press(const xcb_button_press_event_t& b) {
    Translated t;
    InputEvent& e = t.event;
    e.modifierFlags = X11KeyCodeMap::flagsFor(b.state);
    t.root = {static_cast<double>(b.root_x), static_cast<double>(b.root_y)};
    if (b.detail >= 4 && b.detail <= 7) {
        e.type = EventType::ScrollWheel;
        if (b.detail == 4) e.scrollingDeltaY = 1;
        else if (b.detail == 5) e.scrollingDeltaY = -1;
        else if (b.detail == 6) e.scrollingDeltaX = 1;
        else e.scrollingDeltaX = -1;
        return t;
    }
    const ButtonKind k = *buttonKind(b.detail);
    const bool series = last_.count > 0 && last_.button == b.detail &&
                        static_cast<std::uint32_t>(b.time - last_.time) <= doubleClickInterval &&
                        std::abs(b.root_x - last_.x) <= doubleClickDistance &&
                        std::abs(b.root_y - last_.y) <= doubleClickDistance;
    last_ = Press{b.detail, b.time, b.root_x, b.root_y, series ? last_.count + 1 : 1};
    e.type = k.down;
    e.buttonNumber = k.number;
    e.clickCount = last_.count;
    e.pressure = 1;
    return t;
}

std::optional<X11PanelInput::Translated> X11PanelInput::release(const xcb_button_release_event_t& b) const {
    auto k = buttonKind(b.detail);
    if (!k) return std::nullopt;
    Translated t;
    InputEvent& e = t.event;
    e.type = k->up;
    e.buttonNumber = k->number;
    e.clickCount = last_.button == b.detail ? last_.count : 1;
    e.modifierFlags = X11KeyCodeMap::flagsFor(b.state);
    t.root = {static_cast<double>(b.root_x), static_cast<double>(b.root_y)};
    return t;
}

X11PanelInput::Translated X11PanelInput::motion(const xcb_motion_notify_event_t& m) const {
    using enum EventType;
    Translated t;
    InputEvent& e = t.event;
    e.modifierFlags = X11KeyCodeMap::flagsFor(m.state);
    t.root = {static_cast<double>(m.root_x), static_cast<double>(m.root_y)};
    xcb_button_t held = 0;
    if (m.state & XCB_BUTTON_MASK_1) e.type = LeftMouseDragged, e.buttonNumber = 0, held = 1;
    else if (m.state & XCB_BUTTON_MASK_3) e.type = RightMouseDragged, e.buttonNumber = 1, held = 3;
    else if (m.state & XCB_BUTTON_MASK_2) e.type = OtherMouseDragged, e.buttonNumber = 2, held = 2;
    else e.type = MouseMoved;
    if (held) {
        e.pressure = 1;
        e.clickCount = last_.button == held ? last_.count : 1;
    }
    return t;
}

std::optional<X11PanelInput::Translated> X11PanelInput::crossing(const xcb_generic_event_t& event) {
    const auto& c = reinterpret_cast<const xcb_enter_notify_event_t&>(event);
    const bool enter = (event.response_type & 0x7f) == XCB_ENTER_NOTIFY;
    const bool counts = c.mode == XCB_NOTIFY_MODE_NORMAL ||
                        (enter ? c.mode == XCB_NOTIFY_MODE_UNGRAB : c.mode == XCB_NOTIFY_MODE_GRAB);
    if (!counts || c.detail == XCB_NOTIFY_DETAIL_INFERIOR) return std::nullopt;
    Translated t;
    InputEvent& e = t.event;
    e.type = enter ? EventType::MouseEntered : EventType::MouseExited;
    e.modifierFlags = X11KeyCodeMap::flagsFor(c.state);
    t.root = {static_cast<double>(c.root_x), static_cast<double>(c.root_y)};
    t.grabStarted = !enter && c.mode == XCB_NOTIFY_MODE_GRAB;
    return t;
}

}  // namespace loftwing
