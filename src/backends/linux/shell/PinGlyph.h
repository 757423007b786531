#pragma once

#include "platform/shell/StatusImage.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>

namespace loftwing {

// Our own drawing of the status item's symbols, in vector form so that it is
// sharp at every size and pixel ratio: "pin", a push-pin in outline, and
// "pin.fill", the same pin filled. Drawn upright in a square.
class PinGlyph {
public:
    static bool knows(const std::string& symbolName);
    // The glyph's size at a point size: square.
    static Size size(double pointSize) { return {pointSize, pointSize}; }
    // Draws the symbol filling `square` in this colour; the weight thickens the outline.
    static void draw(QPainter& painter, const QRectF& square, const std::string& symbolName, SymbolWeight weight,
                     const QColor& color);
};

}  // namespace loftwing
