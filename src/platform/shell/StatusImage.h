#pragma once

#include "platform/base/Geometry.h"
#include "platform/overlay/Painter.h"

#include <optional>
#include <string>

namespace loftwing {

enum class SymbolWeight { Regular, Medium, Semibold, Bold };

// What a status item shows: a symbol of the platform's symbol set, in one of
// three looks. The backend draws it, at the size its status bar offers.
//  - template: the glyph alone, coloured by the status bar (its text colour);
//  - tinted: the glyph alone in `glyphColor`;
//  - pill: the glyph on a rounded pill of `pillSize`; the pill's colours, and
//    the glyph's when `glyphColor` is none, are chosen when the image is
//    drawn, from the status bar's light or dark appearance.
struct StatusImage {
    std::string symbolName;
    double pointSize = 0;
    SymbolWeight weight = SymbolWeight::Regular;
    std::optional<Color> glyphColor;
    bool isTemplate = false;
    // The glyph's own size at `pointSize`.
    Size glyphSize;
    std::optional<Size> pillSize;
    std::string accessibilityDescription;
    friend bool operator==(const StatusImage&, const StatusImage&) = default;
};

}  // namespace loftwing
