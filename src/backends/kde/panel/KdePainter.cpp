#include "backends/kde/panel/KdePainter.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace loftwing {

namespace {

QColor qColor(const Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

Qt::PenCapStyle qCap(LineCap cap) {
    switch (cap) {
    case LineCap::Round: return Qt::RoundCap;
    case LineCap::Square: return Qt::SquareCap;
    case LineCap::Butt: break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle qJoin(LineJoin join) {
    switch (join) {
    case LineJoin::Round: return Qt::RoundJoin;
    case LineJoin::Bevel: return Qt::BevelJoin;
    case LineJoin::Miter: break;
    }
    return Qt::MiterJoin;
}

}  // namespace

void KdePainter::fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), radiusX, radiusY);
    painter_.fillPath(path, qColor(color));
}

void KdePainter::strokePath(const Path& path, const Color& color) {
    QPainterPath q;
    for (const auto& e : path.elements) {
        if (e.kind == Path::Element::Kind::MoveTo) q.moveTo(e.point.x, e.point.y);
        else q.lineTo(e.point.x, e.point.y);
    }
    painter_.strokePath(q,
                        QPen(qColor(color), path.lineWidth, Qt::SolidLine, qCap(path.lineCap), qJoin(path.lineJoin)));
}

void KdePainter::drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) {
    // Text reads top-down: its box is turned the right way up first.
    painter_.save();
    painter_.translate(rect.x(), rect.maxY());
    painter_.scale(1, -1);
    QFont font = painter_.font();
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    painter_.setFont(font);
    painter_.setPen(qColor(color));
    painter_.drawText(QRectF(0, 0, rect.width(), rect.height()), Qt::AlignCenter, QString::fromStdString(text));
    painter_.restore();
}

}  // namespace loftwing
