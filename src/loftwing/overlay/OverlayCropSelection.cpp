#include "loftwing/overlay/OverlayCropSelection.h"

#include "kestrin/L10n.h"
#include "loftwing/overlay/OverlayInputNotice.h"
#include "platform/overlay/Painter.h"

#include <algorithm>

namespace loftwing {

void OverlayCropSelection::begin(Point p) {
    anchor_ = p;
    corner_ = p;
    setNeedsDisplay(true);
}

void OverlayCropSelection::drag(Point p) {
    if (!anchor_) return;
    corner_ = p;
    setNeedsDisplay(true);
}

void OverlayCropSelection::reset() {
    anchor_.reset();
    setNeedsDisplay(true);
}

std::optional<Rect> OverlayCropSelection::band() const {
    if (!anchor_) return std::nullopt;
    const Rect b = bounds();
    const auto clampX = [&](double x) { return std::clamp(x, b.minX(), b.maxX()); };
    const auto clampY = [&](double y) { return std::clamp(y, b.minY(), b.maxY()); };
    const double x0 = clampX(std::min(anchor_->x, corner_.x)), x1 = clampX(std::max(anchor_->x, corner_.x));
    const double y0 = clampY(std::min(anchor_->y, corner_.y)), y1 = clampY(std::max(anchor_->y, corner_.y));
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void OverlayCropSelection::draw(Painter& painter, const Rect&) const {
    const Rect b = bounds();
    const Color dim = Color::black(dimAlpha);
    const auto band = this->band();
    if (!band || band->isEmpty()) {
        painter.fillRoundedRect(b, 0, 0, dim);
    } else {
        // Dimmed around the rectangle: above, below, left and right of it.
        const Rect r = *band;
        painter.fillRoundedRect(Rect(b.minX(), r.maxY(), b.width(), b.maxY() - r.maxY()), 0, 0, dim);
        painter.fillRoundedRect(Rect(b.minX(), b.minY(), b.width(), r.minY() - b.minY()), 0, 0, dim);
        painter.fillRoundedRect(Rect(b.minX(), r.minY(), r.minX() - b.minX(), r.height()), 0, 0, dim);
        painter.fillRoundedRect(Rect(r.maxX(), r.minY(), b.maxX() - r.maxX(), r.height()), 0, 0, dim);
        Path border;
        border.lineWidth = borderWidth;
        const double i = borderWidth / 2;
        border.moveTo({r.minX() + i, r.minY() + i});
        border.lineTo({r.maxX() - i, r.minY() + i});
        border.lineTo({r.maxX() - i, r.maxY() - i});
        border.lineTo({r.minX() + i, r.maxY() - i});
        border.lineTo({r.minX() + i, r.minY() + i});
        painter.strokePath(border, Color::white(0.9));
    }
    // The hint on a strip along the top, until the drag starts.
    if (!band) {
        const Rect strip(b.minX(), b.maxY() - hintHeight, b.width(), hintHeight);
        painter.fillRoundedRect(strip, 0, 0, Color::black(0.28));
        // Smaller on a narrow copy (a cropped one often is), as the notice's line.
        const std::string hint = L10n::text(hintText);
        painter.drawText(strip, hint, OverlayInputNotice::textSizeFor(hint, strip.width()), Color::white(0.9));
    }
}

}  // namespace loftwing
