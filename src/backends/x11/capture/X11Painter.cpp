#include "backends/x11/capture/X11Painter.h"

#include <QPainterPath>
#include <QPen>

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

X11Painter::X11Painter(int width, int height)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing);
    // y up, origin at the bottom-left corner.
    painter_.translate(0, image_.height());
    painter_.scale(1, -1);
}

void X11Painter::fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()), radiusX, radiusY);
    painter_.fillPath(path, qColor(color));
    drew_ = true;
}

void X11Painter::drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) {
    // Text reads top-down: drawn in the image's own coordinates.
    painter_.save();
    painter_.resetTransform();
    QFont font = painter_.font();
    font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
    painter_.setFont(font);
    painter_.setPen(qColor(color));
    const QRectF box(rect.x(), image_.height() - rect.maxY(), rect.width(), rect.height());
    painter_.drawText(box, Qt::AlignCenter, QString::fromStdString(text));
    painter_.restore();
    drew_ = true;
}

void X11Painter::strokePath(const Path& path, const Color& color) {
    QPainterPath q;
    for (const auto& e : path.elements) {
        if (e.kind == Path::Element::Kind::MoveTo) q.moveTo(e.point.x, e.point.y);
        else q.lineTo(e.point.x, e.point.y);
    }
    QPen pen(qColor(color), path.lineWidth, Qt::SolidLine, qCap(path.lineCap), qJoin(path.lineJoin));
    painter_.strokePath(q, pen);
    drew_ = true;
}

QImage X11Painter::finish() {
    if (painter_.isActive()) painter_.end();
    return image_;
}

}  // namespace loftwing
