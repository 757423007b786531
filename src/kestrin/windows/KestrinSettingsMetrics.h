#pragma once

#include "platform/base/Geometry.h"
#include "platform/desktop/Screens.h"

#include <array>
#include <optional>

namespace loftwing {

// The settings window's size limits: at least 420 x 400 points of content,
// at most 0.8 of the screen's visible frame (960 x 720 without a screen),
// the title bar taken off the height.
struct KestrinSettingsMetrics {
    static constexpr double minimumContentWidth = 420;
    static constexpr double minimumContentHeight = 400;
    static constexpr double screenFraction = 0.8;
    static constexpr double capWidthWithoutScreen = 960;
    static constexpr double capHeightWithoutScreen = 720;
    // After opening, the form is scrolled to its top this many seconds later, each time.
    static constexpr std::array<double, 3> scrollSettleDelays{0, 0.05, 0.25};

    // The content size for a content that would like `fitting`, on `screen`,
    // in a window whose title bar is titleBarHeight high.
    static Size contentSize(Size fitting, const std::optional<Screen>& screen, double titleBarHeight);
};

}  // namespace loftwing
