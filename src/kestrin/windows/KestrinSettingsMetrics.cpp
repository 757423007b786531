#include "kestrin/windows/KestrinSettingsMetrics.h"

#include <algorithm>

namespace loftwing {

Size KestrinSettingsMetrics::contentSize(Size fitting, const std::optional<Screen>& screen, double titleBarHeight) {
    double capWidth = capWidthWithoutScreen;
    double capHeight = capHeightWithoutScreen;
    if (screen) {
        capWidth = screenFraction * screen->visible().width();
        capHeight = screenFraction * screen->visible().height();
    }
    capWidth = std::max(capWidth, minimumContentWidth);
    capHeight = std::max(capHeight - titleBarHeight, minimumContentHeight);
    return {std::min(capWidth, std::max(fitting.width, minimumContentWidth)),
            std::min(capHeight, std::max(fitting.height, minimumContentHeight))};
}

}  // namespace loftwing
