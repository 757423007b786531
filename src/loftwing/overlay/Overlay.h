#pragma once

#include "loftwing/overlay/OverlayCrop.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <memory>

namespace loftwing {

// What the tracker needs of a floating copy.
class Overlay {
public:
    virtual ~Overlay() = default;
    // Shows the copy above other windows and keeps its capture running;
    // repeated calls reassert its level and order.
    virtual void bringToFront() = 0;
    // Puts a copy that is in front behind normal windows and stops its
    // capture; does nothing otherwise.
    virtual void sendBehind() = 0;
    // Takes the copy off screen for good and stops its capture.
    virtual void hideOverlay() = 0;
    // Hands a running capture the current rate and size.
    virtual void applyCaptureRate() = 0;
    // Which desktops the copy's panel appears on (CollectionBehavior bits).
    virtual void setCollectionBehavior(std::uint32_t behavior) = 0;
    // The part of its window the copy shows (none: the whole window).
    virtual OverlayCrop& crop() = 0;
    // Starts the crop mode, in which the user drags a rectangle over the
    // copy to choose the part it shows ("Ritaglia…"); false, and nothing
    // starts, when the copy is not in front.
    virtual bool beginCropSelection() = 0;
    // Shows the whole window again ("Mostra tutta la finestra").
    virtual void showWholeWindow() = 0;
};

// Makes the copy of one pinned window, not yet shown.
class OverlayFactory {
public:
    virtual ~OverlayFactory() = default;
    virtual std::shared_ptr<Overlay> makeOverlay(WindowID windowID, ProcessID pid) = 0;
};

}  // namespace loftwing
