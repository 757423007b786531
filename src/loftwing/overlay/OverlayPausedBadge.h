#pragma once

#include "platform/overlay/View.h"

namespace loftwing {

// What a paused copy shows over its last picture (see OverlayPause): the
// whole copy dimmed, and in its top-right corner a small badge drawn like
// the grips, a rounded translucent backdrop with the white text "In pausa".
// It covers the whole canvas, under the grips, and takes no clicks.
class OverlayPausedBadge : public View {
public:
    static constexpr double badgeWidth = 84;
    static constexpr double badgeHeight = 24;
    static constexpr double margin = 8;
    static constexpr double textSize = 13;
    static constexpr double dimAlpha = 0.35;

    // The badge's place in the view's bounds (bottom-left origin).
    static Rect badgeRect(const Rect& bounds);
    void draw(Painter& painter, const Rect& dirtyRect) const override;
};

}  // namespace loftwing
