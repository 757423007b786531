// The compositor's outputs as the seam's screens.
#include "backends/wayland/screens/WaylandScreens.h"

#include <gtest/gtest.h>

namespace loftwing {
namespace {

WaylandScreens::Output output(const char* name, int x, int y, int w, int h, int scale = 1,
                              std::optional<Rect> logical = std::nullopt) {
    WaylandScreens::Output o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.modeWidth = w;
    o.modeHeight = h;
    o.scale = scale;
    o.logical = logical;
    o.done = true;
    return o;
}

TEST(WaylandScreens, OutputsBecomeScreensYUpwardsThePrimaryFirst) {
    struct Case {
        const char* what;
        std::vector<WaylandScreens::Output> outputs;
        std::vector<Screen> screens;
    };
    const std::vector<Case> cases = {
        {"one output", {output("A", 0, 0, 1280, 720)}, {{Rect(0, 0, 1280, 720), 1.0}}},
        {"the one at the origin first, the other below it, y upwards",
         {output("B", 0, 720, 1920, 1080), output("A", 0, 0, 1280, 720)},
         {{Rect(0, 0, 1280, 720), 1.0}, {Rect(0, -1080, 1920, 1080), 1.0}}},
        {"an integer scale without xdg-output: the mode divided by it",
         {output("A", 0, 0, 2560, 1440, 2)},
         {{Rect(0, 0, 1280, 720), 2.0}}},
        {"a fractional scale from xdg-output's logical size",
         {output("A", 0, 0, 1920, 1080, 2, Rect(0, 0, 1280, 720))},
         {{Rect(0, 0, 1280, 720), 1.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Screen> got = WaylandScreens::toScreens(c.outputs);
        ASSERT_EQ(got.size(), c.screens.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.screens[i].frame) << i;
            EXPECT_DOUBLE_EQ(got[i].backingScaleFactor, c.screens[i].backingScaleFactor) << i;
            EXPECT_EQ(got[i].visible(), got[i].frame) << i;
        }
    }
    // An output not described yet, or without a mode, is no screen.
    WaylandScreens::Output half = output("A", 0, 0, 1280, 720);
    half.done = false;
    EXPECT_TRUE(WaylandScreens::toScreens({half, output("B", 0, 0, 0, 0)}).empty());
}

}  // namespace
}  // namespace loftwing
