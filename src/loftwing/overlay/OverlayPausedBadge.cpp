#include "loftwing/overlay/OverlayPausedBadge.h"

#include "kestrin/L10n.h"
#include "loftwing/overlay/OverlayPause.h"

namespace loftwing {

Rect OverlayPausedBadge::badgeRect(const Rect& b) {
    return Rect(b.maxX() - margin - badgeWidth, b.maxY() - margin - badgeHeight, badgeWidth, badgeHeight);
}

void OverlayPausedBadge::draw(Painter& painter, const Rect&) const {
    const Rect b = bounds();
    painter.fillRoundedRect(b, 0, 0, Color::black(dimAlpha));
    const Rect badge = badgeRect(b);
    // The grips' backdrop (black at 0.28, radius 5) over the dimmed picture.
    painter.fillRoundedRect(badge, 5, 5, Color::black(0.28));
    painter.drawText(badge, L10n::text(OverlayPause::badgeText), textSize, Color::white(0.9));
}

}  // namespace loftwing
