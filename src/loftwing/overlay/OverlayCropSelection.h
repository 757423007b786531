#pragma once

#include "platform/overlay/View.h"

#include <optional>

namespace loftwing {

// The crop mode of a floating copy: the user drags a rectangle over the
// copy to choose the part of the window it shows. While the mode is on this
// view covers the whole canvas, over the grips: the copy is dimmed, a line
// of text says what to do, and the rectangle dragged so far is shown
// undimmed within a white border. It keeps the rectangle; what the
// rectangle becomes is the copy's business (WindowOverlay).
class OverlayCropSelection : public View {
public:
    static constexpr const char* hintText = "Trascina per ritagliare \u00b7 clic destro per annullare";
    static constexpr double dimAlpha = 0.45;
    static constexpr double borderWidth = 1.5;
    static constexpr double textSize = 13;
    static constexpr double hintHeight = 26;

    // A drag starts at that point (view coordinates), forgetting any before.
    void begin(Point p);
    // The drag's other corner is now at that point; nothing before a begin.
    void drag(Point p);
    // The rectangle between the two corners, held within the view's
    // bounds; none before a begin.
    std::optional<Rect> band() const;
    // Forgets the drag.
    void reset();

    void draw(Painter& painter, const Rect& dirtyRect) const override;

private:
    std::optional<Point> anchor_;
    Point corner_;
};

}  // namespace loftwing
