#pragma once

#include "backends/x11/X11Accessibility.h"
#include "loftwing/Runtime.h"
#include "platform/Geometry.h"

#include <unordered_map>

namespace loftwing {

// The copy's clicks and wheel for programs that act on no synthetic event
// (the browsers, see X11InputRoute), through their accessibility tree: a
// click is the default action of the element under the point, a wheel step
// scrolls the element under the point by the wheel's pixels. The work runs
// on the accessibility queue (the scroller's), so a slow program never holds
// the main loop; the window's frame in the tree is kept for
// kFrameLifetime seconds, so a burst of wheel steps searches once.
//
// A program exposes its tree only while the desktop's accessibility is on
// (AccessibilityStatusSwitch); otherwise nothing is found, which is logged.
class X11AccessibleInput {
public:
    static constexpr double kFrameLifetime = 5.0;

    X11AccessibleInput(Runtime& rt, X11Accessibility& accessibility) : rt_(rt), accessibility_(accessibility) {}

    // Both return at once; point in root coordinates.
    void press(ProcessID pid, WindowID window, Point point);
    // deltaY: pixels, positive towards the top of the page.
    void scroll(ProcessID pid, WindowID window, double deltaY, Point point);

private:
    // On the queue: the window's frame, cached; nothing (logged) when the
    // program shows no tree for it.
    AXElementRef frameOf(ProcessID pid, WindowID window);

    struct Frame {
        AXElementRef element;
        TimePoint at;
    };
    Runtime& rt_;
    X11Accessibility& accessibility_;
    std::unordered_map<WindowID, Frame> frames_;  // on the queue only
};

}  // namespace loftwing
