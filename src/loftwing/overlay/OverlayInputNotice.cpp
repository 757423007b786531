#include "loftwing/overlay/OverlayInputNotice.h"

#include "kestrin/L10n.h"
#include "loftwing/overlay/OverlayPausedBadge.h"

#include <algorithm>

namespace loftwing {

Rect OverlayInputNotice::bannerRect(const Rect& b, bool belowPausedBadge) {
    const double top = b.maxY() - margin - (belowPausedBadge ? OverlayPausedBadge::badgeHeight + margin : 0);
    return Rect(b.x() + margin, top - height, std::max(0.0, b.width() - 2 * margin), height);
}

double OverlayInputNotice::textSizeFor(const std::string& line, double width) {
    // Characters, not bytes: UTF-8 continuation bytes are not counted.
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (characters == 0) return textSize;
    // Some room is left at both ends of the backdrop.
    const double fitting = (width - 2 * margin) / (characterWidth * static_cast<double>(characters));
    return std::clamp(fitting, smallestTextSize, textSize);
}

void OverlayInputNotice::setBelowPausedBadge(bool below) {
    if (below == belowPausedBadge_) return;
    belowPausedBadge_ = below;
    setNeedsDisplay(true);
}

void OverlayInputNotice::draw(Painter& painter, const Rect&) const {
    const Rect banner = bannerRect(bounds(), belowPausedBadge_);
    const std::string line = L10n::text(text);
    // Darker than the grips' backdrop: the line is read over any picture.
    painter.fillRoundedRect(banner, 5, 5, Color::black(0.85));
    painter.drawText(banner, line, textSizeFor(line, banner.width()), Color::white(0.95));
}

}  // namespace loftwing
