#pragma once

#include "backends/x11/panel/X11PanelFactory.h"
#include "platform/base/Geometry.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace loftwing {

// A panel's override-redirect window: made with the properties that say
// whose it is (tools and compositors read them; the window manager never
// sees the window), moved and resized with the panel's frame, destroyed
// with the panel.
//
// The frame is in screen coordinates (y up from the primary screen's bottom
// edge); rootRect() is where it lies on the root window (y down), which the
// drawing and the stacking work in. rootRect() is inline: each repaint of a
// new frame asks for it.
//
// Main thread only.
class X11PanelWindow {
public:
    X11PanelWindow(X11PanelFactory& factory, const Rect& frame);
    ~X11PanelWindow();
    X11PanelWindow(const X11PanelWindow&) = delete;
    X11PanelWindow& operator=(const X11PanelWindow&) = delete;

    // None when the server refused to make it (or after destroy()).
    xcb_window_t id() const { return id_; }
    // The visual, depth, colormap and picture format it was made with.
    const X11PanelFactory::Surface& surface() const { return surface_; }
    const Rect& frame() const { return frame_; }
    // Takes the frame, and moves and resizes the window to it.
    void setFrame(const Rect& frame);
    // The primary screen's height changed by shift: the window stays where
    // it is on the root window, so its frame, which counts from that
    // screen's bottom edge, moves by the shift.
    void primaryHeightChanged(double shift);
    // The frame on the root window, clamped to what X coordinates can hold
    // (at least one pixel wide and high).
    xcb_rectangle_t rootRect() const {
        const double h = factory_.primaryHeight();
        return xcb_rectangle_t{static_cast<std::int16_t>(std::clamp(toInt(frame_.x()), -32768, 32767)),
                               static_cast<std::int16_t>(
                                   std::clamp(toInt(h - frame_.y() - frame_.height()), -32768, 32767)),
                               toSize(frame_.width()), toSize(frame_.height())};
    }
    // Destroys the window now (once); the destructor does it otherwise.
    void destroy();

private:
    static int toInt(double v) {
        const double r = std::round(v);
        return r < INT_MIN ? INT_MIN : r > INT_MAX ? INT_MAX : static_cast<int>(r);
    }
    static std::uint16_t toSize(double v) { return static_cast<std::uint16_t>(std::clamp(toInt(v), 1, 32767)); }

    X11PanelFactory& factory_;
    xcb_window_t id_ = XCB_WINDOW_NONE;
    X11PanelFactory::Surface surface_{};
    Rect frame_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
