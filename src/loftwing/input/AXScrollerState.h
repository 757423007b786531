#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/SerialQueue.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/WindowServer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace loftwing {

// The accessibility scroller's process-wide state. The two dictionaries are
// touched on `queue` only.
struct AXScrollerState {
    // A scroll area of a window: its frame (window-server coordinates) and
    // its vertical scroll bar.
    struct Area {
        Rect frame;
        AXElementRef bar;
    };
    // An item view that shows no scroll bar to accessibility (Qt's lists,
    // trees and tables): its frame and the points of its vertical bar's
    // arrow buttons, which are clicked instead (window-server coordinates).
    struct ArrowArea {
        Rect frame;
        Point up;
        Point down;
    };
    // The areas found for a window, in search order, and when.
    struct Resolved {
        std::vector<Area> areas;
        std::vector<ArrowArea> arrowAreas;
        TimePoint at = 0;
    };

    std::map<WindowID, Resolved> cache;
    std::map<WindowID, std::string> lastLoggedShape;
    // Wheel lines not yet clicked out on an arrow area, per window.
    std::map<WindowID, double> arrowRemainder;
    std::map<WindowID, std::string> lastLoggedArrows;
    // "loftwingapp.floating.axprobe", made on first use on the main thread.
    // Declared last so that it drains before the dictionaries go.
    std::shared_ptr<SerialQueue> queue;
};

}  // namespace loftwing
