#include "loftwing/overlay/OverlayClickThroughMark.h"

#include "loftwing/overlay/OverlayMoveGrip.h"

namespace loftwing {

Rect OverlayClickThroughMark::markRect(const Rect& b) {
    return Rect(b.minX() + margin, b.maxY() - margin - size, size, size);
}

void OverlayClickThroughMark::draw(Painter& painter, const Rect&) const {
    const Rect b = bounds();
    drawGripBackdrop(painter, b);
    Path arrow;
    arrow.lineWidth = 1.5;
    arrow.lineCap = LineCap::Round;
    arrow.lineJoin = LineJoin::Round;
    // The pointer: its tip at the top left, its tail towards the bottom right.
    const double x = b.minX(), y = b.minY();
    arrow.moveTo({x + 8, y + 18});
    arrow.lineTo({x + 8, y + 8});
    arrow.lineTo({x + 11, y + 11});
    arrow.lineTo({x + 15, y + 7});
    arrow.lineTo({x + 17, y + 9});
    arrow.lineTo({x + 13, y + 13});
    arrow.lineTo({x + 16, y + 16});
    arrow.lineTo({x + 8, y + 18});
    painter.strokePath(arrow, Color::white(0.9));
    // The surface it goes through: a dashed line across the mark.
    Path dashes;
    dashes.lineWidth = 1.5;
    dashes.lineCap = LineCap::Round;
    for (double dx = 5; dx < size - 5; dx += 4) {
        dashes.moveTo({x + dx, y + 12});
        dashes.lineTo({x + dx + 1.5, y + 12});
    }
    painter.strokePath(dashes, Color::white(0.6));
}

}  // namespace loftwing
