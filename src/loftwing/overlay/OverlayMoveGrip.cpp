#include "loftwing/overlay/OverlayMoveGrip.h"

#include "platform/overlay/Panel.h"

namespace loftwing {

void drawGripBackdrop(Painter& painter, const Rect& b) {
    painter.fillRoundedRect(Rect(b.x() + 3, b.y() + 3, b.width() - 6, b.height() - 6), 5, 5, Color::black(0.28));
}

bool OverlayMoveGrip::mouseDown(const InputEvent& event, Panel& window) {
    if (onMove) onMove();
    window.performWindowDrag(event);
    if (onMoveEnd) onMoveEnd();
    return true;
}

void OverlayMoveGrip::draw(Painter& painter, const Rect&) const {
    const Rect b = bounds();
    drawGripBackdrop(painter, b);

    const double midX = b.midX(), midY = b.midY(), maxX = b.maxX(), maxY = b.maxY();
    const Point centre{midX, midY};
    Path path;
    path.lineWidth = 1.5;
    path.lineCap = LineCap::Round;
    path.lineJoin = LineJoin::Round;
    // The arms, each from the centre to an arrow's tip.
    const Point tips[] = {{5, midY}, {maxX - 5, midY}, {midX, 5}, {midX, maxY - 5}};
    for (const Point& tip : tips) {
        path.moveTo(centre);
        path.lineTo(tip);
    }
    // The arrowheads: two barbs from each tip.
    const std::pair<Point, Point> barbs[] = {
        {{9, midY + 3}, {9, midY - 3}},
        {{maxX - 9, midY + 3}, {maxX - 9, midY - 3}},
        {{midX - 3, 9}, {midX + 3, 9}},
        {{midX - 3, maxY - 9}, {midX + 3, maxY - 9}},
    };
    for (int i = 0; i < 4; ++i) {
        path.moveTo(tips[i]);
        path.lineTo(barbs[i].first);
        path.moveTo(tips[i]);
        path.lineTo(barbs[i].second);
    }
    painter.strokePath(path, Color::white(0.9));
}

}  // namespace loftwing
