#include "backends/linux/shell/StatusIconEngine.h"

#include "backends/linux/shell/PinGlyph.h"
#include "kestrin/menubar/KestrinMenuBarPill.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace loftwing {

namespace {

QColor toQColor(const Color& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

}  // namespace

bool StatusIconEngine::isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

void StatusIconEngine::draw(QPainter& painter, const QRectF& rect, const StatusImage& image, const QPalette& palette) {
    const Size content = image.pillSize ? *image.pillSize : image.glyphSize;
    if (content.width <= 0 || content.height <= 0 || rect.isEmpty()) return;
    // The tray's slot decides the size; the image keeps its proportions, centred.
    const double k = std::min(rect.width() / content.width, rect.height() / content.height);
    const QSizeF drawn(content.width * k, content.height * k);
    const QRectF box(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                     drawn.height());
    const QSizeF glyph(image.glyphSize.width * k, image.glyphSize.height * k);
    const QRectF glyphRect(box.center().x() - glyph.width() / 2, box.center().y() - glyph.height() / 2, glyph.width(),
                           glyph.height());

    QColor glyphColor;
    if (image.pillSize) {
        const auto colors = KestrinMenuBarPill::colors(isDark(palette));
        glyphColor = toQColor(image.glyphColor.value_or(colors.glyph));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(colors.pill));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.restore();
    } else if (image.isTemplate || !image.glyphColor) {
        glyphColor = palette.color(QPalette::WindowText);
    } else {
        glyphColor = toQColor(*image.glyphColor);
    }
    PinGlyph::draw(painter, glyphRect, image.symbolName, image.weight, glyphColor);
}

QImage StatusIconEngine::render(const StatusImage& image, QSize logical, qreal devicePixelRatio,
                                const QPalette& palette) {
    QImage out(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(logical)), image, palette);
    return out;
}

void StatusIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    draw(*painter, rect, image_, QGuiApplication::palette());
}

QPixmap StatusIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    return QPixmap::fromImage(render(image_, size, 1, QGuiApplication::palette()));
}

}  // namespace loftwing
