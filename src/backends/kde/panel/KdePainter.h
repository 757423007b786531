#pragma once

#include "platform/overlay/Painter.h"

#include <QPainter>

namespace loftwing {

// The painter a view of a KDE panel draws its strokes with: the panel's own
// QPainter on the surface's buffer, already moved to the view's origin with
// y upwards, so that strokes go straight in. Text is set upright in its box.
class KdePainter : public Painter {
public:
    explicit KdePainter(QPainter& painter) : painter_(painter) {}
    void fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) override;
    void strokePath(const Path& path, const Color& color) override;
    void drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) override;

private:
    QPainter& painter_;
};

}  // namespace loftwing
