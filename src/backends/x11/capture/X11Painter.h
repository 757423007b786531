#pragma once

#include "platform/overlay/Painter.h"

#include <QImage>
#include <QPainter>

namespace loftwing {

// The painter a view draws its strokes with on X11: QPainter, antialiased,
// on a transparent premultiplied ARGB image of the view's size. The view's
// coordinates (origin bottom-left, y up) are turned into the image's (origin
// top-left, y down) here.
class X11Painter : public Painter {
public:
    X11Painter(int width, int height);
    void fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) override;
    void strokePath(const Path& path, const Color& color) override;
    void drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) override;

    // Ends the drawing and gives the image.
    QImage finish();
    // Whether anything was drawn.
    bool drewSomething() const { return drew_; }

private:
    QImage image_;
    QPainter painter_;
    bool drew_ = false;
};

}  // namespace loftwing
