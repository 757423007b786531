// A copy that shows a region of its window: its place and size follow the
// region on the moving and shrinking window, what it captures is the region,
// clicks and the wheel land on the region's points, the grips resize it, and
// the crop mode chooses the region by a drag over the copy.
#include "OverlayFixture.h"

#include "backends/sim/overlay/RecordingPainter.h"
#include "backends/sim/overlay/SimScrollArea.h"
#include "loftwing/overlay/OverlayInputNotice.h"

#include <algorithm>

namespace loftwing::test {
namespace {

using E = EventType;

// The target lies at 200, 100, 800 × 600 (window server): 200, 200 in
// screen coordinates on the 900-point-high screen.
struct CroppedCopy : OverlayFixture {
    void SetUp() override { makeInFront(); }
    void moveTarget(double x, double y) { desktop.window(wid)->bounds.origin = {x, y}; }
    void resizeTarget(double w, double h) { desktop.window(wid)->bounds.size = {w, h}; }
    void send(EventType type, double x, double y) { panel->deliver(event(type, x, y)); }
    void dragOverCopy(Point from, Point to) {
        send(E::LeftMouseDown, from.x, from.y);
        send(E::LeftMouseDragged, (from.x + to.x) / 2, (from.y + to.y) / 2);
        send(E::LeftMouseDragged, to.x, to.y);
        send(E::LeftMouseUp, to.x, to.y);
    }
    void dragResizeGrip(double dx, double dy) {
        const Rect f = panel->frame();
        const Point start{f.maxX() - 10, f.minY() + 10};
        panel->deliver(event(E::MouseMoved, start.x - f.x(), start.y - f.y()));
        panel->postAtScreen(event(E::LeftMouseDown, 0, 0), start);
        panel->postAtScreen(event(E::LeftMouseDragged, 0, 0), {start.x + dx, start.y + dy});
        panel->postAtScreen(event(E::LeftMouseUp, 0, 0), {start.x + dx, start.y + dy});
        panel->pump();
    }
    const std::optional<Rect>& capturedPart() { return stream().configuration.sourceRect; }
    std::vector<Point> postedPoints() const {
        std::vector<Point> out;
        for (const auto& p : env.eventPoster.posted) out.push_back(p.event.location);
        return out;
    }
};

}  // namespace

TEST_F(CroppedCopy, TheCopyLiesOverItsRegionAtItsSizeAndCapturesOnlyIt) {
    ASSERT_TRUE(overlay->crop().set(Rect(100, 50, 300, 200)));
    // Window top at 800 (screen): the region's top is 50 below it.
    EXPECT_EQ(panel->frame(), Rect(300, 550, 300, 200));
    ASSERT_FALSE(stream().updates.empty());
    EXPECT_EQ(stream().updates.back().sourceRect, Rect(100, 50, 300, 200));
    // Reconfigured for the new size at the next sync, the part unchanged.
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(stream().updates.back().width, 600);  // 300 points at scale 2
    EXPECT_EQ(stream().updates.back().height, 400);
    EXPECT_EQ(stream().updates.back().sourceRect, Rect(100, 50, 300, 200));
    EXPECT_EQ(count("overlay: crop wid=" + std::to_string(wid) + " 100,50,300,200"), 1u);

    // A stream started later, and the still picture before a first show, ask for the part too.
    overlay->hideOverlay();
    overlay->bringToFront();
    settle();
    ASSERT_FALSE(env.capture.images.empty());
    EXPECT_EQ(env.capture.images.back().configuration.sourceRect, Rect(100, 50, 300, 200));
    EXPECT_EQ(capturedPart(), Rect(100, 50, 300, 200));

    overlay->showWholeWindow();
    EXPECT_EQ(panel->frame(), Rect(200, 200, 800, 600));
    EXPECT_EQ(stream().updates.back().sourceRect, std::nullopt);
    EXPECT_EQ(count("overlay: whole window wid=" + std::to_string(wid)), 1u);
}

TEST_F(CroppedCopy, TheRegionMovesWithTheWindowAndIsClippedAsItShrinksThenPausesWhenNothingIsLeft) {
    overlay->crop().set(Rect(100, 50, 300, 200));
    moveTarget(300, 40);  // window top at 860 (screen)
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(400, 610, 300, 200));

    resizeTarget(250, 600);  // the region's right part is gone
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(400, 610, 150, 200));
    EXPECT_FALSE(overlay->isPaused());
    EXPECT_EQ(overlay->crop().region(), Rect(100, 50, 300, 200));  // kept as set

    const std::size_t shown = stream().deliveredBuffers.size();
    resizeTarget(90, 600);  // nothing of the region left
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_TRUE(overlay->isPaused());
    EXPECT_TRUE(canvas().showsPaused());
    EXPECT_EQ(panel->frame(), Rect(400, 610, 150, 200));  // kept, with its last picture
    EXPECT_TRUE(contentLayer().contents());
    EXPECT_EQ(stream().deliveredBuffers.size(), shown);
    EXPECT_EQ(count("overlay: paused wid=" + std::to_string(wid) + ": the part of the window shown is outside it"), 1u);
    // A press on it switches to the real window; nothing is posted.
    send(E::LeftMouseDown, 50, 50);
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_EQ(count("overlay: switching to real window wid=" + std::to_string(wid)), 1u);

    overlay->bringToFront();
    resizeTarget(800, 600);
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_FALSE(overlay->isPaused());
    EXPECT_EQ(panel->frame(), Rect(400, 610, 300, 200));  // the whole region again
}

TEST_F(CroppedCopy, ClicksAndTheWheelLandOnThePointsOfTheRegion) {
    overlay->crop().set(Rect(100, 50, 300, 200));  // window server: 300, 150 to 600, 350
    struct Case {
        Point onCopy;  // y up
        Point onWindow;
    };
    const Case cases[] = {
        {{150, 100}, {450, 250}},  // the centre
        {{30, 170}, {330, 180}},   // near the top-left
        {{290, 40}, {590, 310}},   // near the bottom-right, clear of the grip
    };
    for (const Case& c : cases) {
        env.eventPoster.posted.clear();
        send(E::LeftMouseDown, c.onCopy.x, c.onCopy.y);
        send(E::LeftMouseUp, c.onCopy.x, c.onCopy.y);
        EXPECT_EQ(postedPoints(), (std::vector<Point>{c.onWindow, c.onWindow}));
    }

    // A resized cropped copy maps the same fractions.
    dragResizeGrip(300, -200);  // 600 × 400
    ASSERT_EQ(panel->frame().size, (Size{600, 400}));
    env.eventPoster.posted.clear();
    send(E::LeftMouseDown, 300, 200);
    EXPECT_EQ(postedPoints(), (std::vector<Point>{{450, 250}}));

    // The wheel through accessibility finds the scroll area under the region's point.
    desktop.osVersion = {Preferences::newSystemMajorVersion, 0, 0};
    env.defaults.setBool("forwardEvents", true);
    auto inRegion = SimScrollArea::add(*desktop.window(wid)->axNode, Rect(420, 200, 100, 100), 0.5);
    auto elsewhere = SimScrollArea::add(*desktop.window(wid)->axNode, Rect(200, 100, 100, 100), 0.5);
    InputEvent wheel = event(E::ScrollWheel, 300, 200);
    wheel.scrollingDeltaY = 10;
    panel->deliver(wheel);
    settle();
    EXPECT_EQ(inRegion.writtenValues().size(), 1u);
    EXPECT_TRUE(elsewhere.writtenValues().empty());
}

TEST_F(CroppedCopy, TheGripsResizeItDownToTheRegionsOwnSizeAndANewRegionTakesItsOwnSize) {
    overlay->crop().set(Rect(100, 50, 200, 100));
    ASSERT_EQ(panel->frame(), Rect(300, 650, 200, 100));
    dragResizeGrip(200, -100);
    EXPECT_EQ(panel->frame(), Rect(300, 550, 400, 200));  // top-left fixed
    dragResizeGrip(-500, 500);
    EXPECT_EQ(panel->frame(), Rect(300, 650, 200, 100));  // no smaller than the region

    // The user's size stays while the window moves, until the region changes.
    dragResizeGrip(100, -50);
    moveTarget(250, 100);
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(350, 600, 300, 150));
    overlay->crop().set(Rect(0, 0, 400, 300));
    EXPECT_EQ(panel->frame(), Rect(250, 500, 400, 300));

    // A copy the user placed keeps its top-left corner when the region changes.
    panel->windowDragOffset = {-100, -100};
    panel->deliver(event(E::MouseMoved, 10, 10));
    send(E::LeftMouseDown, 10, 10);
    send(E::LeftMouseUp, 10, 10);
    panel->windowDragOffset = {};
    ASSERT_EQ(panel->frame(), Rect(150, 400, 400, 300));
    overlay->crop().set(Rect(0, 0, 100, 100));
    EXPECT_EQ(panel->frame(), Rect(150, 600, 100, 100));
    moveTarget(0, 0);
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(150, 600, 100, 100));
}

TEST_F(CroppedCopy, TheCropModeTakesTheMouseAndADragChoosesTheRegion) {
    overlay->sendBehind();
    EXPECT_FALSE(overlay->beginCropSelection());  // only a copy in front
    EXPECT_FALSE(canvas().isSelectingCrop());
    overlay->bringToFront();
    overlay->options().setClickThrough(true);  // and one that takes clicks
    EXPECT_FALSE(overlay->beginCropSelection());
    EXPECT_FALSE(canvas().isSelectingCrop());
    overlay->options().setClickThrough(false);

    ASSERT_TRUE(overlay->beginCropSelection());
    EXPECT_TRUE(canvas().isSelectingCrop());
    panel->deliver(event(E::MouseMoved, 790, 10));  // the resize corner
    EXPECT_TRUE(canvas().resizeGrip->isHidden());

    // A click is not a region: the mode goes on. Nothing reaches the window.
    send(E::LeftMouseDown, 300, 300);
    send(E::LeftMouseUp, 300, 300);
    EXPECT_TRUE(canvas().isSelectingCrop());
    EXPECT_FALSE(overlay->crop().isCropped());

    // From the copy's 100, 500 to 400, 300 (y up): window points 100, 100 to 400, 300.
    dragOverCopy({100, 500}, {400, 300});
    EXPECT_TRUE(env.eventPoster.posted.empty());
    EXPECT_FALSE(canvas().isSelectingCrop());
    EXPECT_EQ(overlay->crop().region(), Rect(100, 100, 300, 200));
    EXPECT_EQ(panel->frame(), Rect(300, 500, 300, 200));

    // In a cropped copy the drag chooses within what it shows; past the
    // copy's edge it stops at the edge.
    ASSERT_TRUE(overlay->beginCropSelection());
    dragOverCopy({150, 100}, {400, -50});
    EXPECT_EQ(overlay->crop().region(), Rect(250, 200, 150, 100));

    // Another button, or the copy leaving the front, ends the mode and changes nothing.
    ASSERT_TRUE(overlay->beginCropSelection());
    send(E::LeftMouseDown, 10, 10);
    send(E::RightMouseDown, 20, 20);
    EXPECT_FALSE(canvas().isSelectingCrop());
    ASSERT_TRUE(overlay->beginCropSelection());
    overlay->sendBehind();
    EXPECT_FALSE(canvas().isSelectingCrop());
    EXPECT_EQ(overlay->crop().region(), Rect(250, 200, 150, 100));
    // Clicks let through (by command, while choosing) leave nothing to
    // choose with: the mode ends, and does not come back with the clicks.
    overlay->bringToFront();
    ASSERT_TRUE(overlay->beginCropSelection());
    overlay->options().setClickThrough(true);
    EXPECT_FALSE(canvas().isSelectingCrop());
    overlay->options().setClickThrough(false);
    EXPECT_FALSE(canvas().isSelectingCrop());
    EXPECT_TRUE(env.eventPoster.posted.empty());
}

// The crop mode's hint is one line across the top of the copy: at its own
// size on a wide copy, smaller on a narrow one (a cropped copy often is), so
// that it fits, down to the smallest size a line may have.
TEST_F(CroppedCopy, TheCropModesHintFitsTheCopysWidth) {
    const OverlayCropSelection& selection = *canvas().cropSelection;
    const std::string hint = OverlayCropSelection::hintText;
    const double characters = static_cast<double>(
        std::count_if(hint.begin(), hint.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    ASSERT_TRUE(overlay->beginCropSelection());
    for (const double width : {800.0, 400.0, 300.0, 230.0, 120.0}) {
        SCOPED_TRACE(width);
        canvas().setFrame(Rect(0, 0, width, 200));
        RecordingPainter painter;
        selection.draw(painter, selection.bounds());
        ASSERT_EQ(painter.texts.size(), 1u);
        EXPECT_EQ(painter.texts[0].text, hint);
        EXPECT_EQ(painter.texts[0].rect,
                  Rect(0, 200 - OverlayCropSelection::hintHeight, width, OverlayCropSelection::hintHeight));
        const double size = painter.texts[0].pixelSize;
        EXPECT_LE(size, OverlayCropSelection::textSize);
        EXPECT_GE(size, OverlayInputNotice::smallestTextSize);
        // Either the line fits within the strip's margins, or it is as small as a line may be.
        const double needed = characters * OverlayInputNotice::characterWidth * size;
        if (size > OverlayInputNotice::smallestTextSize) {
            EXPECT_LE(needed, width - 2 * OverlayInputNotice::margin + 1e-9);
        }
        if (width >= 800) {
            EXPECT_DOUBLE_EQ(size, OverlayCropSelection::textSize);
        }
        if (width <= 300) {
            EXPECT_LT(size, OverlayCropSelection::textSize);
        }
    }
}

}  // namespace loftwing::test
