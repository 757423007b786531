#pragma once

#include "platform/base/Geometry.h"

#include <string>
#include <vector>

namespace loftwing {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    static constexpr Color white(double alpha) { return {1, 1, 1, alpha}; }
    static constexpr Color black(double alpha) { return {0, 0, 0, alpha}; }
    friend bool operator==(const Color&, const Color&) = default;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Open polylines: every moveTo starts a new one.
struct Path {
    struct Element {
        enum class Kind { MoveTo, LineTo };
        Kind kind;
        Point point;
        friend bool operator==(const Element&, const Element&) = default;
    };
    std::vector<Element> elements;
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;

    void moveTo(Point p) { elements.push_back({Element::Kind::MoveTo, p}); }
    void lineTo(Point p) { elements.push_back({Element::Kind::LineTo, p}); }
};

// What a view draws with. Coordinates are the drawing view's own: origin at
// its bottom-left corner, y upwards. Backends map them to their surface.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) = 0;
    virtual void strokePath(const Path& path, const Color& color) = 0;
    // One line of text in the interface's font, pixelSize high, centred in rect.
    virtual void drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) = 0;
};

}  // namespace loftwing
