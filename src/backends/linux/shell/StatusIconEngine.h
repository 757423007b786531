#pragma once

#include "platform/shell/StatusImage.h"

#include <QIconEngine>
#include <QImage>
#include <QPalette>

namespace loftwing {

// Draws a status item's image at whatever size and pixel ratio the tray asks
// for. The template look takes the panel's text colour from the palette;
// the pill takes its light or dark colours from the palette's window colour,
// chosen each time the icon is drawn.
class StatusIconEngine : public QIconEngine {
public:
    explicit StatusIconEngine(StatusImage image) : image_(std::move(image)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    // Drawn afresh at the size asked for, in device pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override { return new StatusIconEngine(image_); }
    QString key() const override { return QStringLiteral("loftwing-status"); }

    // The image drawn into `rect` with the colours of this palette.
    static void draw(QPainter& painter, const QRectF& rect, const StatusImage& image, const QPalette& palette);
    // The image at `logical` size and this pixel ratio, on transparency.
    static QImage render(const StatusImage& image, QSize logical, qreal devicePixelRatio, const QPalette& palette);
    // Whether a palette is a dark one (its window colour is dark).
    static bool isDark(const QPalette& palette);

private:
    StatusImage image_;
};

}  // namespace loftwing
