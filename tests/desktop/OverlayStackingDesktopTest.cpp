// Where the floating copy stands among other programs' windows.
#include "OverlayProgramTest.h"

namespace loftwing::desktop {
namespace {

class MutterOverlayTest : public OverlayProgramTest {
protected:
    std::vector<std::string> windowManager() const override {
        return {"mutter", "--x11", "--replace", "--sm-disable"};
    }
};

// Mutter paints override-redirect windows above every managed window, so a
// copy lowered beneath the real window would still be seen over it, with a
// picture that no longer changes.
TEST_F(MutterOverlayTest, AfterASuperClickTheCopyStepsBehindAndIsNoLongerSeen) {
    pinAndCover();
    if (HasFatalFailure()) return;
    X11Panel* panel = panelOf(target.window);
    auto [x, y] = quadrant(1, 1);
    superClick(x, y);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitForLogMessage("overlay: switching to real window wid=" + wid(target.window)));
    EXPECT_TRUE(waitFor([&] { return session->activeWindow() == target.window; }));
    EXPECT_TRUE(waitFor([&] { return !panel->isMapped(); }));
    EXPECT_TRUE(panel->isVisible());

    // The real window moves away; where it was, nothing of it shows any more.
    moveTarget(700, 600);
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        return r && r->x != rect.x;
    }));
    const int oldX = rect.x + 20, oldY = rect.y + 20;  // red, and outside the xterm
    EXPECT_TRUE(waitFor([&] { return session->pixel(oldX, oldY) != kRed; }));
    saveScreenshot("mutter-behind");

    // Another window comes to the front: so does the copy, at the real window's new place.
    ASSERT_TRUE(focus(cover.window));
    EXPECT_TRUE(waitFor([&] { return panel->isMapped(); }));
    EXPECT_TRUE(waitFor([&] {
        auto r = session->clientRect(target.window);
        return r && showsQuadrants(*r);
    }));
    saveScreenshot("mutter-front-again");
}

}  // namespace
}  // namespace loftwing::desktop
