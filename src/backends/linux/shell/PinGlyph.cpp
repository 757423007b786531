#include "backends/linux/shell/PinGlyph.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace loftwing {

namespace {

// The pin on a 16 x 16 grid: a cap, a waist, a flared collar and the needle.
constexpr double kGrid = 16;

QPainterPath body() {
    QPainterPath p;
    p.moveTo(4.75, 1.25);
    p.lineTo(11.25, 1.25);
    p.lineTo(11.25, 3.25);
    p.lineTo(10.0, 3.25);
    p.lineTo(10.0, 6.75);
    p.lineTo(12.25, 9.25);
    p.lineTo(12.25, 10.5);
    p.lineTo(3.75, 10.5);
    p.lineTo(3.75, 9.25);
    p.lineTo(6.0, 6.75);
    p.lineTo(6.0, 3.25);
    p.lineTo(4.75, 3.25);
    p.closeSubpath();
    return p;
}

double strokeWidth(SymbolWeight weight) {
    switch (weight) {
    case SymbolWeight::Regular: return 1.0;
    case SymbolWeight::Medium: return 1.15;
    case SymbolWeight::Semibold: return 1.3;
    case SymbolWeight::Bold: return 1.5;
    }
    return 1.0;
}

}  // namespace

bool PinGlyph::knows(const std::string& symbolName) { return symbolName == "pin" || symbolName == "pin.fill"; }

void PinGlyph::draw(QPainter& painter, const QRectF& square, const std::string& symbolName, SymbolWeight weight,
                    const QColor& color) {
    if (!knows(symbolName) || square.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(square.width(), square.height());
    painter.translate(square.center().x() - side / 2, square.center().y() - side / 2);
    const double scale = side / kGrid;
    painter.scale(scale, scale);
    // At least one device pixel wide, however small the icon.
    const double devicePixel = 1.0 / (scale * painter.device()->devicePixelRatioF());
    const double width = std::max(strokeWidth(weight), devicePixel);

    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (symbolName == "pin.fill") {
        painter.setPen(pen);
        painter.setBrush(color);
    } else {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(body());
    // The needle.
    QPen needle(color, std::max(1.5, devicePixel), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(needle);
    painter.drawLine(QPointF(8, 10.5 + width / 2), QPointF(8, 14.75));
    painter.restore();
}

}  // namespace loftwing
