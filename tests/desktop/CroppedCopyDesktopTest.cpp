// A copy cropped to a region of its window, end to end on a real display:
// chosen by a drag in the crop mode or by the command, it shows exactly the
// region's pixels where the region lies on the window, a click on it reaches
// the point of the window under it (a GTK button, a GTK area), it follows the
// window as it moves and shrinks (paused while nothing of the region is
// left), and it shows the whole window again when told.
#include "ForwardingTestSupport.h"
#include "OverlayProgramTest.h"

#include "loftwing/commands/InstanceCommands.h"
#include "loftwing/overlay/OverlayCanvasView.h"

namespace loftwing::desktop {
namespace {

class CroppedCopyTest : public OverlayProgramTest {
protected:
    // The fixture's colour at a point of its client area, from its drawing:
    // red, green, blue and yellow quadrants split at half its size.
    std::uint32_t fixtureColour(int x, int y, int width, int height) const {
        const bool right = x >= width / 2, bottom = y >= height / 2;
        return bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
    }
    // Every pixel of the screen in r is the fixture's pixel at the same
    // place of its region: the copy shows the region, pixel for pixel.
    bool showsRegionExactly(const XvfbSession::Rect& r, int regionX, int regionY, int width, int height) {
        const std::vector<std::uint8_t> p = imageOf(c(), session->root(), r.x, r.y, r.width, r.height);
        if (p.size() < static_cast<std::size_t>(r.width) * r.height * 4) return false;
        for (int y = 0; y < static_cast<int>(r.height); ++y)
            for (int x = 0; x < static_cast<int>(r.width); ++x) {
                const std::uint8_t* px = &p[(static_cast<std::size_t>(y) * r.width + x) * 4];
                const std::uint32_t got = (std::uint32_t(px[2]) << 16) | (std::uint32_t(px[1]) << 8) | px[0];
                if (got != fixtureColour(regionX + x, regionY + y, width, height)) return false;
            }
        return true;
    }
    XvfbSession::Rect regionOnScreen(const XvfbSession::Rect& client, int x, int y, int w, int h) const {
        return {client.x + x, client.y + y, w, h};
    }
    bool showsPaused() {
        auto* canvas = dynamic_cast<OverlayCanvasView*>(panelOf(target.window)->contentView().get());
        return canvas && canvas->showsPaused();
    }
    bool isCropMode() {
        auto* canvas = dynamic_cast<OverlayCanvasView*>(panelOf(target.window)->contentView().get());
        return canvas && canvas->isSelectingCrop();
    }
};

TEST_F(CroppedCopyTest, ADragInTheCropModeMakesTheCopyShowExactlyTheRegionAndClicksLandOnIt) {
    pinAndCover();
    auto copy = overlayOf(target.window);
    ASSERT_TRUE(copy);
    ASSERT_EQ(rect.width, 400);
    ASSERT_EQ(rect.height, 300);

    // The crop mode: the copy dims and says what to do; a drag from the
    // window's 150, 100 to 250, 200 chooses the region across its centre.
    ASSERT_TRUE(copy->beginCropSelection());
    ASSERT_TRUE(waitFor([&] { return isCropMode(); }));
    // Dimmed on the screen: the red quadrant shows darker through the mode.
    EXPECT_TRUE(waitFor([&] {
        const auto p = session->pixel(quadrant(1, 1).first, quadrant(1, 1).second);
        return p && *p != kRed && (*p & 0xFF0000) > 0x400000 && (*p & 0x00FFFF) == 0;
    }));
    saveScreenshot("crop-mode");
    drag(rect.x + 150, rect.y + 100, rect.x + 250, rect.y + 200);
    ASSERT_TRUE(waitFor([&] { return copy->crop().isCropped(); }));
    EXPECT_EQ(copy->crop().region(), loftwing::Rect(150, 100, 100, 100));
    EXPECT_FALSE(isCropMode());
    EXPECT_TRUE(logHasPrefix("overlay: crop wid=" + wid(target.window) + " 150,100,100,100"));

    // The copy lies over the region at its size, and each of its pixels is
    // the window's there, all four colours; beside it the cover shows again.
    const XvfbSession::Rect region = regionOnScreen(rect, 150, 100, 100, 100);
    ASSERT_TRUE(waitFor([&] { return panelRect() == region; }));
    EXPECT_TRUE(waitFor([&] { return showsRegionExactly(region, 150, 100, 400, 300); }));
    EXPECT_NE(session->pixel(rect.x + 350, rect.y + 50), kGreen);  // under the xterm, outside the region
    saveScreenshot("crop-region");

    // A click on the copy (clear of the grips' corners) reaches the window
    // at the region's point.
    const long before = syntheticPresses();
    session->click(region.x + 60, region.y + 40);
    ASSERT_TRUE(waitFor([&] { return syntheticPresses() > before; }));
    const auto lines = fixtureEvents();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("button-press") != std::string::npos && l.find("x=210 y=140 ") != std::string::npos &&
               l.find("send-event=1") != std::string::npos;
    })) << "no press at 210, 140";
    ASSERT_TRUE(settle(cover.window));
    EXPECT_EQ(session->activeWindow(), cover.window);

    // "Mostra tutta la finestra": the whole window again, over it.
    copy->showWholeWindow();
    EXPECT_TRUE(waitFor([&] { return panelRect() == rect; }));
    EXPECT_TRUE(waitFor([&] { return showsQuadrants(rect); }));
}

TEST_F(CroppedCopyTest, TheRegionFollowsTheMovingWindowIsClippedAsItShrinksAndPausesWhenItIsGone) {
    pinAndCover();
    auto copy = overlayOf(target.window);
    ASSERT_TRUE(copy);
    // As the command sets it: the right part of the top half, then less.
    const std::string answer = InstanceCommands::cropAnswer(
        *program.delegate, program.delegate->tracker().pinnedWindows().back(), loftwing::Rect(250, 20, 120, 100));
    ASSERT_TRUE(answer.starts_with("ok ")) << answer;
    ASSERT_TRUE(waitFor([&] { return panelRect() == regionOnScreen(rect, 250, 20, 120, 100); }));
    EXPECT_TRUE(waitFor([&] { return showsRegionExactly(*panelRect(), 250, 20, 400, 300); }));

    moveTarget(300, 250);
    ASSERT_TRUE(waitFor([&] {
        const auto r = session->clientRect(target.window);
        return r && r->x != rect.x && panelRect() == regionOnScreen(*r, 250, 20, 120, 100);
    }));
    rect = *session->clientRect(target.window);
    EXPECT_TRUE(waitFor([&] { return showsRegionExactly(*panelRect(), 250, 20, 400, 300); }));

    // 300 wide: the region's 50 points past the edge are left out.
    resizeTarget(300, 300);
    ASSERT_TRUE(waitFor([&] { return panelRect() == regionOnScreen(rect, 250, 20, 50, 100); }));
    EXPECT_TRUE(waitFor([&] { return showsRegionExactly(*panelRect(), 250, 20, 300, 300); }));
    EXPECT_FALSE(copy->isPaused());

    // 200 wide: nothing of the region is left. The copy keeps its place and
    // its last picture, dimmed, with the badge: no pixel of anything else.
    resizeTarget(200, 300);
    EXPECT_TRUE(waitFor([&] { return copy->isPaused() && showsPaused(); }));
    EXPECT_TRUE(
        logHasPrefix("overlay: paused wid=" + wid(target.window) + ": the part of the window shown is outside it"));
    EXPECT_EQ(panelRect(), regionOnScreen(rect, 250, 20, 50, 100));
    const auto r = *panelRect();
    const auto dimmed = session->pixel(r.x + 5, r.y + r.height - 5);  // below the badge
    ASSERT_TRUE(dimmed);
    EXPECT_EQ(*dimmed & 0xFF00FF, 0u) << std::hex << *dimmed;  // the green picture, darker
    EXPECT_GT((*dimmed >> 8) & 0xFF, 0x80u) << std::hex << *dimmed;
    EXPECT_LT((*dimmed >> 8) & 0xFF, 0xFFu) << std::hex << *dimmed;
    saveScreenshot("crop-paused");

    // The window grows again: the whole region, live.
    resizeTarget(400, 300);
    EXPECT_TRUE(waitFor([&] { return !copy->isPaused() && !showsPaused(); }));
    EXPECT_TRUE(waitFor([&] { return panelRect() == regionOnScreen(rect, 250, 20, 120, 100); }));
    EXPECT_TRUE(waitFor([&] { return showsRegionExactly(*panelRect(), 250, 20, 400, 300); }));
}

// The GTK client's button along the top and its area below, each through a
// copy cropped to it.
class CroppedGtkCopyTest : public CopyForwardingTest {};

TEST_F(CroppedGtkCopyTest, AClickOnTheCroppedCopyReachesTheControlUnderItsPoint) {
    const std::string log = dir + "/gtk.events";
    const Target t = startToolkitClient("lw_forward_gtk", log);
    ASSERT_NE(t.window, 0u);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto copy = copyOf(t.window);
    ASSERT_TRUE(copy);
    X11Panel* panel = program.panelOf(t.window);
    const auto panelAt = [&](const loftwing::Rect& r) {
        const auto g = geometryOf(session->connection(), panel->window());
        return g && g->x == t.rect.x + r.x() && g->y == t.rect.y + r.y() && g->width == r.width() &&
               g->height == r.height();
    };

    // The area alone: 200 × 100 from the area's 50, 50.
    const loftwing::Rect area(50, 60 + 50, 200, 100);
    ASSERT_TRUE(copy->crop().set(area));
    ASSERT_TRUE(waitFor([&] { return panelAt(area); }));
    session->click(static_cast<int>(t.rect.x + area.x() + 20), static_cast<int>(t.rect.y + area.y() + 30));
    EXPECT_TRUE(waitForLine(log, "press button=1 x=70 y=80 state=0"));
    EXPECT_FALSE(contains(readLines(log), "clicked"));

    // The button alone: its middle part.
    const loftwing::Rect button(100, 0, 200, 60);
    ASSERT_TRUE(copy->crop().set(button));
    ASSERT_TRUE(waitFor([&] { return panelAt(button); }));
    session->click(static_cast<int>(t.rect.x + button.x() + 100), static_cast<int>(t.rect.y + 30));
    EXPECT_TRUE(waitForLine(log, "clicked"));
    saveScreenshot("crop-gtk-button");
    EXPECT_TRUE(stillBehind(t, c));
}

}  // namespace
}  // namespace loftwing::desktop
