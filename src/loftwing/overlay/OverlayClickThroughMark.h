#pragma once

#include "platform/overlay/View.h"

namespace loftwing {

// What a copy shows while the pointer passes through it (click-through): in
// its top-left corner a small mark drawn like the grips, a rounded
// translucent backdrop with a white pointer arrow over a dashed line, the
// pointer going through. The copy takes no clicks then, so the mark only
// tells why.
class OverlayClickThroughMark : public View {
public:
    static constexpr double size = 24;
    static constexpr double margin = 8;

    // The mark's place in the canvas' bounds (bottom-left origin).
    static Rect markRect(const Rect& bounds);
    void draw(Painter& painter, const Rect& dirtyRect) const override;
};

}  // namespace loftwing
