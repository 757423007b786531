#pragma once

#include "platform/overlay/Painter.h"

#include <vector>

namespace loftwing {

// A painter that keeps what was drawn, in order.
class RecordingPainter : public Painter {
public:
    struct Fill {
        Rect rect;
        double radiusX, radiusY;
        Color color;
    };
    struct Stroke {
        Path path;
        Color color;
    };
    void fillRoundedRect(const Rect& rect, double radiusX, double radiusY, const Color& color) override {
        fills.push_back({rect, radiusX, radiusY, color});
    }
    void strokePath(const Path& path, const Color& color) override { strokes.push_back({path, color}); }
    struct Text {
        Rect rect;
        std::string text;
        double pixelSize;
        Color color;
    };
    void drawText(const Rect& rect, const std::string& text, double pixelSize, const Color& color) override {
        texts.push_back({rect, text, pixelSize, color});
    }
    std::vector<Text> texts;
    std::vector<Fill> fills;
    std::vector<Stroke> strokes;
};

}  // namespace loftwing
