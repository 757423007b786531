#pragma once

#include "platform/overlay/View.h"

#include <functional>

namespace loftwing {

// The handle in a copy's bottom-right corner that resizes the copy.
class OverlayResizeGrip : public View {
public:
    OverlayResizeGrip() = default;

    // Given the mouse-down; true starts tracking.
    std::function<bool(const InputEvent&)> onResizeBegin;
    std::function<void(const InputEvent&)> onResizeDrag;
    std::function<void()> onResizeEnd;

    // When onResizeBegin accepts, hands every left-mouse drag to onResizeDrag
    // until the button goes up, then runs onResizeEnd. The drags and the
    // release are taken from the queue here and reach nothing else.
    bool mouseDown(const InputEvent& event, Panel& window) override;
    // A translucent rounded square with three white diagonal strokes.
    void draw(Painter& painter, const Rect& dirtyRect) const override;
};

}  // namespace loftwing
