#pragma once

#include "platform/base/Defaults.h"
#include "platform/shell/StatusBar.h"
#include "platform/shell/StatusImage.h"

#include <optional>
#include <string>

namespace loftwing {

// The status item's image: a symbol as a template image, as a glyph in a
// fixed tint, or, with the preference `menuBarPillEnabled` on, the glyph on a
// rounded pill whose colours follow the status bar's light or dark look.
class KestrinMenuBarPill {
public:
    static constexpr const char* pillEnabledKey = "menuBarPillEnabled";

    // Room around the glyph and the pill's limits, in points.
    static constexpr double horizontalRoom = 12;  // 6 on each side
    static constexpr double minimumWidth = 22;
    static constexpr double verticalRoom = 4;
    static constexpr double barMargin = 2;  // the pill is at most the bar's thickness minus this

    struct PillColors {
        Color pill;
        Color glyph;  // when the image has no tint
    };
    // The pill's colours on a dark or a light status bar.
    static PillColors colors(bool darkAppearance);

    // None when the status bar's symbol set has no symbol of that name.
    // The preference is read again at each call.
    static std::optional<StatusImage> icon(StatusBar& bar, const Defaults& defaults, const std::string& symbolName,
                                           double pointSize, SymbolWeight weight, const std::optional<Color>& tint,
                                           const std::string& accessibilityDescription);

    // The pill's size around a glyph of this size on a bar of this thickness.
    static Size pillSize(Size glyph, double thickness);
};

}  // namespace loftwing
