#include "loftwing/overlay/OverlayResizeGrip.h"

#include "loftwing/overlay/OverlayMoveGrip.h"
#include "platform/overlay/Panel.h"

namespace loftwing {

bool OverlayResizeGrip::mouseDown(const InputEvent& event, Panel& window) {
    if (!onResizeBegin || !onResizeBegin(event)) return true;
    constexpr std::uint64_t mask = eventMaskBit(EventType::LeftMouseUp) | eventMaskBit(EventType::LeftMouseDragged);
    for (;;) {
        auto next = window.nextEventMatching(mask);
        if (!next || next->type == EventType::LeftMouseUp) {
            if (onResizeEnd) onResizeEnd();
            return true;
        }
        if (next->type == EventType::LeftMouseDragged && onResizeDrag) onResizeDrag(*next);
    }
}

void OverlayResizeGrip::draw(Painter& painter, const Rect&) const {
    const Rect b = bounds();
    drawGripBackdrop(painter, b);

    const double maxX = b.maxX();
    Path path;
    path.lineWidth = 1.6;
    path.lineCap = LineCap::Round;
    for (double d : {7.0, 12.0, 17.0}) {
        path.moveTo({maxX - d, 5});
        path.lineTo({maxX - 5, d});
    }
    painter.strokePath(path, Color::white(0.88));
}

}  // namespace loftwing
