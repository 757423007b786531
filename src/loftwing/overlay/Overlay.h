#pragma once

#include "loftwing/overlay/OverlayCrop.h"
#include "loftwing/overlay/OverlayOptions.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/WindowServer.h"
#include "platform/overlay/EventPoster.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace loftwing {

// Where the user put a copy and how large they made it: its top-left corner
// in window-server coordinates (origin top-left of the primary display, y
// downwards) and its size; none of either while the copy follows its window
// in that respect.
struct OverlayPlacement {
    std::optional<Point> topLeft;
    std::optional<Size> size;
    friend bool operator==(const OverlayPlacement&, const OverlayPlacement&) = default;
};

// What the tracker needs of a floating copy.
class Overlay {
public:
    // Posted on the application's notification center when the user has
    // moved or resized a copy, with user info {"window": the window number}.
    static constexpr const char* placementDidChangeNotification = "LoftwingOverlayPlacementDidChange";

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
    // Says on the copy that its window cannot take the copy's input, and
    // why; none takes the notice away.
    virtual void showInputRefusal(std::optional<InputRefusal> /*refusal*/) {}
    // The part of its window the copy shows (none: the whole window).
    virtual OverlayCrop& crop() = 0;
    // The copy's opacity, click-through and kept proportions.
    virtual OverlayOptions& options() = 0;
    virtual OverlayPlacement placement() const = 0;
    // Puts the copy where a placement says, as the user's move and resize
    // would have; what it leaves out goes on following the window.
    virtual void restorePlacement(const OverlayPlacement& placement) = 0;

    // Asked of the copy by the user (its own menu's "Sblocca"); the tracker
    // that holds the copy sets it to unpin it.
    std::function<void()> onUnpinRequested;
    // Starts the crop mode, in which the user drags a rectangle over the
    // copy to choose the part it shows ("Ritaglia…"); false, and nothing
    // starts, when the copy is not in front or lets clicks through.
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
