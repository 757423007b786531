#pragma once

#include "platform/base/Geometry.h"
#include "platform/overlay/InputEvent.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace loftwing {

// Turns the core pointer events of a panel's window into the panel's input
// events:
//
//   ButtonPress 1 / 3 / 2         left / right / other mouse down (button 0 / 1 / 2)
//   ButtonPress 8, 9, 10 …        other mouse down, button 3, 4, 5 …
//   ButtonRelease                 the matching mouse up
//   ButtonPress 4 / 5             scroll wheel, one line up (deltaY +1) / down (−1)
//   ButtonPress 6 / 7             scroll wheel, one line left (deltaX +1) / right (−1)
//   ButtonRelease 4 to 7          nothing (a wheel step is its press)
//   MotionNotify                  left / right / other mouse dragged while button 1 / 3 / 2
//                                 is held (in that order), else mouse moved
//   EnterNotify, LeaveNotify      mouse entered / exited: crossings of the pointer
//                                 (mode Normal) and the ends of other clients'
//                                 grabs, which move it in (Ungrab) or out (Grab)
//
// Modifiers as X11KeyCodeMap::flagsFor gives them: Super (Mod4) Command,
// Alt (Mod1) Option, Control, Shift, and Lock as Caps Lock. A press counts
// as the next click of a series when it comes within doubleClickInterval of
// the previous press of the same button and within doubleClickDistance
// pixels of it; releases and drags carry the count of their press. Presses
// and drags have pressure 1, everything else 0.
//
// The event's place is kept in root coordinates: the panel turns it into its
// own coordinates when it hands the event out, with the frame it has then.
class X11PanelInput {
public:
    static constexpr std::uint32_t doubleClickInterval = 400;  // milliseconds of server time
    static constexpr int doubleClickDistance = 4;

    struct Translated {
        InputEvent event;          // locationInWindow not yet set
        Point root;                // the pointer in root coordinates
        bool grabStarted = false;  // a LeaveNotify because another client grabbed the pointer
    };

    // Nothing for events that are not a panel's pointer events, or that have
    // no input event (wheel releases, crossings of other modes).
    std::optional<Translated> translate(const xcb_generic_event_t& event);

    // A point of the root window (y down) in a panel's coordinates (y up,
    // origin bottom-left), given the panel's frame in screen coordinates and
    // the primary screen's height.
    static Point locationInPanel(Point root, const Rect& panelFrame, double primaryHeight);

private:
    // The steps of translate, one per kind of event: a press (of a button or
    // a wheel step), a release, a motion, a crossing.
    Translated press(const xcb_button_press_event_t& b);
    std::optional<Translated> release(const xcb_button_release_event_t& b) const;
    Translated motion(const xcb_motion_notify_event_t& m) const;
    static std::optional<Translated> crossing(const xcb_generic_event_t& event);

    struct Press {
        xcb_button_t button = 0;
        xcb_timestamp_t time = 0;
        std::int16_t x = 0, y = 0;
        std::int64_t count = 0;
    };
    Press last_;
};

}  // namespace loftwing
