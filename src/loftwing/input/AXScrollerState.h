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
    // The areas found for a window, in search order, and when.
    struct Resolved {
        std::vector<Area> areas;
        TimePoint at = 0;
    };

    std::map<WindowID, Resolved> cache;
    std::map<WindowID, std::string> lastLoggedShape;
    // "loftwingapp.floating.axprobe", made on first use on the main thread.
    // Declared last so that it drains before the dictionaries go.
    std::shared_ptr<SerialQueue> queue;
};

}  // namespace loftwing
