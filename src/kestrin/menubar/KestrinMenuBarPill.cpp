#include "kestrin/menubar/KestrinMenuBarPill.h"

#include <algorithm>

namespace loftwing {

KestrinMenuBarPill::PillColors KestrinMenuBarPill::colors(bool darkAppearance) {
    if (darkAppearance) return {Color{0.85, 0.85, 0.85, 1}, Color{0.1, 0.1, 0.1, 1}};
    return {Color{0.2, 0.2, 0.2, 0.85}, Color::white(1)};
}

Size KestrinMenuBarPill::pillSize(Size glyph, double thickness) {
    return {std::max(glyph.width + horizontalRoom, minimumWidth),
            std::min(thickness - barMargin, glyph.height + verticalRoom)};
}

std::optional<StatusImage> KestrinMenuBarPill::icon(StatusBar& bar, const Defaults& defaults,
                                                    const std::string& symbolName, double pointSize,
                                                    SymbolWeight weight, const std::optional<Color>& tint,
                                                    const std::string& accessibilityDescription) {
    const std::optional<Size> glyph = bar.symbolSize(symbolName, pointSize, weight);
    if (!glyph) return std::nullopt;
    StatusImage image;
    image.symbolName = symbolName;
    image.pointSize = pointSize;
    image.weight = weight;
    image.glyphSize = *glyph;
    image.accessibilityDescription = accessibilityDescription;
    image.glyphColor = tint;
    if (defaults.boolForKey(pillEnabledKey)) {
        // The colours are left to drawing time, so the pill follows the bar's look.
        image.pillSize = pillSize(*glyph, bar.thickness());
    } else {
        image.isTemplate = !tint;
    }
    return image;
}

}  // namespace loftwing
