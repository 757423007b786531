#pragma once

#include "platform/overlay/View.h"

#include <functional>

namespace loftwing {

// The handle in a copy's bottom-left corner that drags the copy to a new
// place.
class OverlayMoveGrip : public View {
public:
    OverlayMoveGrip() = default;

    std::function<void()> onMove;
    std::function<void()> onMoveEnd;

    // Runs onMove, lets the panel follow the pointer until the button goes
    // up, then runs onMoveEnd.
    bool mouseDown(const InputEvent& event, Panel& window) override;
    // A translucent rounded square with a white four-way arrow.
    void draw(Painter& painter, const Rect& dirtyRect) const override;
};

// The grips' shared backdrop: the bounds inset by 3, radius 5, black at 0.28.
void drawGripBackdrop(Painter& painter, const Rect& bounds);

}  // namespace loftwing
