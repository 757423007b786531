#pragma once

#include "platform/overlay/Capture.h"

namespace loftwing {

// What a floating copy's capture (OverlayCapture) tells the copy, and the one
// thing it asks of it. Called on the main loop only.
class OverlayCaptureDelegate {
public:
    virtual ~OverlayCaptureDelegate() = default;
    // Whether the copy is in front, the only state in which a stream is
    // wanted: a lookup started to start the stream starts it, and a retry
    // runs, only then.
    virtual bool isPinVisible() const = 0;
    // A complete frame with a surface arrived; the copy shows it.
    virtual void captureFrameArrived(const PixelBufferRef& buffer) = 0;
    // The system stopped a stream (the capture has already let go of it).
    virtual void captureStopped() = 0;
};

}  // namespace loftwing
