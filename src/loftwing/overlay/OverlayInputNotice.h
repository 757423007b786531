#pragma once

#include "platform/overlay/View.h"

#include <string>

namespace loftwing {

// What a copy shows once its window was found not to take the copy's input
// (the program shows no accessibility tree; see InputRefusal): along its top
// edge, a one-line banner drawn like the paused badge, a rounded translucent
// backdrop with the white text "Riavvia questo programma una volta per
// usarlo dalla copia". While the copy is paused the banner lies below the
// paused badge's row. It covers the whole canvas, above the paused look and
// under the grips, and takes no clicks.
class OverlayInputNotice : public View {
public:
    static constexpr const char* text = "Riavvia questo programma una volta per usarlo dalla copia";
    static constexpr double height = 24;
    static constexpr double margin = 8;
    static constexpr double textSize = 13;
    static constexpr double smallestTextSize = 9;
    // About how wide the interface font's average character is, in units of
    // its pixel size; the text is made smaller on a narrow copy so that its
    // line fits.
    static constexpr double characterWidth = 0.55;

    // The banner's place in the view's bounds (bottom-left origin).
    static Rect bannerRect(const Rect& bounds, bool belowPausedBadge);
    // The text's pixel size for a line that wide.
    static double textSizeFor(const std::string& line, double width);

    // Whether the copy is paused, which moves the banner below the badge.
    void setBelowPausedBadge(bool below);
    void draw(Painter& painter, const Rect& dirtyRect) const override;

private:
    bool belowPausedBadge_ = false;
};

}  // namespace loftwing
