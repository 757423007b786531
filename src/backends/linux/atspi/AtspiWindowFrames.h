#pragma once

#include "backends/linux/atspi/AtspiTree.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/WindowServer.h"

namespace loftwing {

// The in-window accessibility tree (AT-SPI) as a window-system backend
// offers it to the shared layer: the tree, and the frame in it of one of the
// backend's client windows, which only the backend can match (on X11 by the
// window's process, place and name: X11Accessibility). Both may be called
// from the accessibility queue as well as the main thread.
class AtspiWindowFrames {
public:
    virtual ~AtspiWindowFrames() = default;
    // The tree inside windows; none until the program has set one.
    virtual AtspiTree* inWindowTree() const = 0;
    // The in-window tree's frame of a client window of that process, or
    // nothing (no tree, the window is gone or takes no part in AT-SPI).
    virtual AXElementRef inWindowFrame(ProcessID pid, WindowID window) = 0;
};

}  // namespace loftwing
