#pragma once

#include "platform/base/Geometry.h"

#include <optional>
#include <vector>

namespace loftwing {

struct Screen {
    Rect frame;  // screen coordinates: origin bottom-left of the primary display, y upwards
    double backingScaleFactor = 1.0;
    // The part that windows may use (without panels and docks); empty: the whole frame.
    Rect visibleFrame{};
    Rect visible() const { return visibleFrame.isEmpty() ? frame : visibleFrame; }
};

class Screens {
public:
    virtual ~Screens() = default;
    // The primary display first.
    virtual std::vector<Screen> screens() = 0;
    // The screen with the keyboard focus (on X11, the one under the pointer).
    virtual std::optional<Screen> mainScreen() = 0;
    // The height of the first screen, for converting between window-server
    // coordinates (y down) and screen coordinates (y up); 0 without screens.
    // A backend may answer it with less than the whole screens() list.
    virtual double primaryHeight();
    // The screen that holds the largest part of the rectangle (screen
    // coordinates); none when it lies on no screen.
    std::optional<Screen> screenHoldingMostOf(const Rect& r);
};

}  // namespace loftwing
