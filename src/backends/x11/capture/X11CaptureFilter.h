#pragma once

#include "platform/overlay/Capture.h"

namespace loftwing {

// The filter of the X11 capture: one client window. X11 has no backing
// scale, so a point is a pixel.
class X11CaptureFilter : public ContentFilter {
public:
    explicit X11CaptureFilter(WindowID window) : windowID(window) {}
    float pointPixelScale() const override { return 1.0f; }
    const WindowID windowID;
};

}  // namespace loftwing
