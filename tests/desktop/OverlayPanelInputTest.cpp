// How the copy's panel reads the pointer's X events: types, buttons, wheel
// steps, modifiers, click counts and places. No display is needed.
#include "backends/x11/panel/X11PanelInput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace loftwing {
namespace {

using enum EventType;

// The pointer events are 32 bytes, the generic event has room for them.
static_assert(sizeof(xcb_button_press_event_t) <= sizeof(xcb_generic_event_t));
static_assert(sizeof(xcb_enter_notify_event_t) <= sizeof(xcb_generic_event_t));

xcb_generic_event_t button(bool press, xcb_button_t detail, std::uint16_t state = 0, xcb_timestamp_t time = 1000,
                           std::int16_t x = 50, std::int16_t y = 60) {
    xcb_button_press_event_t e{};
    e.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    e.detail = detail;
    e.state = state;
    e.time = time;
    e.root_x = x;
    e.root_y = y;
    xcb_generic_event_t g{};
    std::memcpy(&g, &e, sizeof e);
    return g;
}

xcb_generic_event_t motion(std::uint16_t state) {
    xcb_motion_notify_event_t e{};
    e.response_type = XCB_MOTION_NOTIFY;
    e.state = state;
    e.root_x = 10;
    e.root_y = 20;
    xcb_generic_event_t g{};
    std::memcpy(&g, &e, sizeof e);
    return g;
}

xcb_generic_event_t crossing(bool enter, std::uint8_t mode, std::uint8_t detail = XCB_NOTIFY_DETAIL_ANCESTOR) {
    xcb_enter_notify_event_t e{};
    e.response_type = enter ? XCB_ENTER_NOTIFY : XCB_LEAVE_NOTIFY;
    e.mode = mode;
    e.detail = detail;
    xcb_generic_event_t g{};
    std::memcpy(&g, &e, sizeof e);
    return g;
}

TEST(OverlayPanelInput, ButtonsAndTheWheel) {
    struct Case {
        xcb_button_t detail;
        bool press;
        std::optional<EventType> type;
        std::int64_t number;
        double dx, dy;
    };
    const Case cases[] = {
        {1, true, LeftMouseDown, 0, 0, 0},  {1, false, LeftMouseUp, 0, 0, 0},   {3, true, RightMouseDown, 1, 0, 0},
        {3, false, RightMouseUp, 1, 0, 0},  {2, true, OtherMouseDown, 2, 0, 0}, {2, false, OtherMouseUp, 2, 0, 0},
        {8, true, OtherMouseDown, 3, 0, 0}, {9, false, OtherMouseUp, 4, 0, 0},  {4, true, ScrollWheel, 0, 0, 1},
        {5, true, ScrollWheel, 0, 0, -1},   {6, true, ScrollWheel, 0, 1, 0},    {7, true, ScrollWheel, 0, -1, 0},
        {4, false, std::nullopt, 0, 0, 0},  {7, false, std::nullopt, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.detail) + (c.press ? " press" : " release"));
        X11PanelInput input;
        auto t = input.translate(button(c.press, c.detail));
        ASSERT_EQ(t.has_value(), c.type.has_value());
        if (!t) continue;
        EXPECT_EQ(t->event.type, *c.type);
        EXPECT_EQ(t->event.buttonNumber, c.number);
        EXPECT_EQ(t->event.scrollingDeltaX, c.dx);
        EXPECT_EQ(t->event.scrollingDeltaY, c.dy);
        EXPECT_FALSE(t->event.hasPreciseScrollingDeltas);
        EXPECT_EQ(t->root, (Point{50, 60}));
        EXPECT_EQ(t->event.pressure, c.press && c.type != ScrollWheel ? 1.0 : 0.0);
    }
}

TEST(OverlayPanelInput, ModifiersMotionAndCrossings) {
    X11PanelInput input;
    // Super, Alt, Control, Shift and Lock; Num Lock (Mod2) and the buttons carry nothing.
    auto t = input.translate(button(true, 1, 0x40 | 0x08 | 0x04 | 0x01 | 0x02 | 0x10 | XCB_BUTTON_MASK_3));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->event.modifierFlags, ModifierFlag::Command | ModifierFlag::Option | ModifierFlag::Control |
                                          ModifierFlag::Shift | ModifierFlag::CapsLock);
    EXPECT_EQ(input.translate(button(true, 1, 0x10))->event.modifierFlags, 0u);

    struct Drag {
        std::uint16_t state;
        EventType type;
    };
    for (Drag d :
         {Drag{0, MouseMoved}, Drag{XCB_BUTTON_MASK_1, LeftMouseDragged}, Drag{XCB_BUTTON_MASK_3, RightMouseDragged},
          Drag{XCB_BUTTON_MASK_2, OtherMouseDragged}, Drag{XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_3, LeftMouseDragged}}) {
        auto m = input.translate(motion(d.state));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->event.type, d.type) << d.state;
        EXPECT_EQ(m->root, (Point{10, 20}));
    }

    EXPECT_EQ(input.translate(crossing(true, XCB_NOTIFY_MODE_NORMAL))->event.type, MouseEntered);
    EXPECT_EQ(input.translate(crossing(false, XCB_NOTIFY_MODE_NORMAL))->event.type, MouseExited);
    EXPECT_EQ(input.translate(crossing(true, XCB_NOTIFY_MODE_UNGRAB))->event.type, MouseEntered);
    auto grabbed = input.translate(crossing(false, XCB_NOTIFY_MODE_GRAB));
    ASSERT_TRUE(grabbed);
    EXPECT_TRUE(grabbed->grabStarted);
    EXPECT_FALSE(input.translate(crossing(true, XCB_NOTIFY_MODE_GRAB)));
    EXPECT_FALSE(input.translate(crossing(false, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_INFERIOR)));
}

TEST(OverlayPanelInput, ClickCountsFollowTheSeries) {
    X11PanelInput input;
    auto count = [&](xcb_button_t b, xcb_timestamp_t time, std::int16_t x = 50) {
        return input.translate(button(true, b, 0, time, x))->event.clickCount;
    };
    EXPECT_EQ(count(1, 1000), 1);
    EXPECT_EQ(input.translate(button(false, 1, 0, 1050))->event.clickCount, 1);
    EXPECT_EQ(count(1, 1300), 2);
    EXPECT_EQ(input.translate(button(false, 1, 0, 1350))->event.clickCount, 2);
    EXPECT_EQ(input.translate(motion(XCB_BUTTON_MASK_1))->event.clickCount, 2);
    EXPECT_EQ(count(1, 1600), 3);
    EXPECT_EQ(count(1, 1600 + X11PanelInput::doubleClickInterval + 1), 1);      // too late
    EXPECT_EQ(count(1, 2100, 50 + X11PanelInput::doubleClickDistance + 1), 1);  // too far
    EXPECT_EQ(count(3, 2200), 1);                                               // another button
}

TEST(OverlayPanelInput, PlacesAreTurnedIntoThePanelsOwnCoordinates) {
    // A panel at root (100, 120), 400 × 300, on a primary screen 1024 high:
    // its frame is (100, 1024 − 120 − 300) in screen coordinates.
    const Rect frame(100, 604, 400, 300);
    EXPECT_EQ(X11PanelInput::locationInPanel({100, 120}, frame, 1024), (Point{0, 300}));  // top-left pixel
    EXPECT_EQ(X11PanelInput::locationInPanel({499, 419}, frame, 1024), (Point{399, 1}));  // bottom-right pixel
    EXPECT_EQ(X11PanelInput::locationInPanel({300, 270}, frame, 1024), (Point{200, 150}));
}

}  // namespace
}  // namespace loftwing
