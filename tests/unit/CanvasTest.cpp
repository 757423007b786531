#include "OverlayFixture.h"
#include "backends/sim/overlay/RecordingPainter.h"

using namespace loftwing;
using loftwing::test::OverlayFixture;
using loftwing::test::SimFixture;
using E = loftwing::EventType;

namespace {

InputEvent at(EventType type, double x, double y) {
    InputEvent e;
    e.type = type;
    e.locationInWindow = {x, y};
    return e;
}

struct Canvas : SimFixture {
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    std::shared_ptr<OverlayCanvasView> canvas = OverlayCanvasView::create(Rect(0, 0, 800, 600), layer);
    SimPanel window{env.loop, desktop, Rect(100, 100, 800, 600), PanelConfiguration{}};

    bool moveShown() const { return !canvas->moveGrip->isHidden(); }
    bool resizeShown() const { return !canvas->resizeGrip->isHidden(); }
    void pointerAt(double x, double y) { canvas->dispatchTrackingEvent(at(E::MouseMoved, x, y)); }
};

}  // namespace

TEST_F(Canvas, HostsThePictureUnderTwoGripsInTheBottomCorners) {
    EXPECT_EQ(canvas->sublayers(), (std::vector<std::shared_ptr<Layer>>{layer}));
    ASSERT_EQ(canvas->subviews().size(), 6u);
    EXPECT_EQ(canvas->subviews()[0], canvas->pausedBadge);  // hidden until the copy pauses, under the grips
    EXPECT_TRUE(canvas->pausedBadge->isHidden());
    EXPECT_EQ(canvas->pausedBadge->frame(), Rect(0, 0, 800, 600));
    EXPECT_EQ(canvas->subviews()[1], canvas->inputNotice);  // hidden until the window refuses input
    EXPECT_TRUE(canvas->inputNotice->isHidden());
    EXPECT_EQ(canvas->inputNotice->frame(), Rect(0, 0, 800, 600));
    // Hidden until the copy lets clicks through: in the top-left corner.
    EXPECT_EQ(canvas->subviews()[2], canvas->clickThroughMark);
    EXPECT_TRUE(canvas->clickThroughMark->isHidden());
    EXPECT_EQ(canvas->clickThroughMark->frame(), Rect(8, 568, 24, 24));
    EXPECT_EQ(canvas->subviews()[3], canvas->moveGrip);
    EXPECT_EQ(canvas->subviews()[4], canvas->resizeGrip);     // on top of the picture's views
    EXPECT_EQ(canvas->subviews()[5], canvas->cropSelection);  // over everything, in the crop mode only
    EXPECT_TRUE(canvas->cropSelection->isHidden());
    EXPECT_EQ(canvas->cropSelection->frame(), Rect(0, 0, 800, 600));
    EXPECT_EQ(canvas->moveGrip->frame(), Rect(0, 0, 26, 26));
    EXPECT_EQ(canvas->resizeGrip->frame(), Rect(774, 0, 26, 26));
    EXPECT_EQ(layer->frame(), Rect(0, 0, 800, 600));
    ASSERT_EQ(canvas->trackingAreas().size(), 1u);
    EXPECT_EQ(canvas->trackingAreas()[0].options, 643u);
    EXPECT_EQ(canvas->trackingAreas()[0].rect, Rect());
    canvas->updateTrackingAreas();
    EXPECT_EQ(canvas->trackingAreas().size(), 1u);  // replaced, not added

    canvas->setFrame(Rect(0, 0, 500, 300));
    EXPECT_EQ(canvas->resizeGrip->frame(), Rect(474, 0, 26, 26));
    EXPECT_EQ(layer->frame(), Rect(0, 0, 500, 300));
}

TEST_F(Canvas, GripsShowOnlyInFrontAndNearTheirCorner) {
    struct Case {
        const char* name;
        bool pinIsVisible;
        std::optional<Point> pointer;
        double width;
        bool moving, resizing;
        bool move, resize;
    } cases[] = {
        {"near the bottom-left", true, Point{10, 10}, 800, false, false, true, false},
        {"on the move corner's edge", true, Point{42, 42}, 800, false, false, true, false},
        {"just past it", true, Point{42.5, 10}, 800, false, false, false, false},
        {"near the bottom-right", true, Point{758, 42}, 800, false, false, false, true},
        {"just left of it", true, Point{757.5, 10}, 800, false, false, false, false},
        {"above the corners", true, Point{10, 43}, 800, false, false, false, false},
        {"narrow copy, corners overlap", true, Point{40, 20}, 80, false, false, true, true},
        {"no pointer", true, std::nullopt, 800, false, false, false, false},
        {"not in front", false, Point{10, 10}, 800, false, false, false, false},
        {"moving, pointer away", true, Point{400, 300}, 800, true, false, true, false},
        {"resizing, pointer gone", true, std::nullopt, 800, false, true, false, true},
        {"not in front mid-drag", false, Point{10, 10}, 800, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->setFrame(Rect(0, 0, c.width, 600));
        canvas->pinIsVisible = c.pinIsVisible;
        canvas->pointerLocation = c.pointer;
        canvas->moveIsInProgress = c.moving;
        canvas->resizeIsInProgress = c.resizing;
        canvas->moveGrip->setNeedsDisplay(false);
        canvas->resizeGrip->setNeedsDisplay(false);
        canvas->updateGripVisibility();
        EXPECT_EQ(moveShown(), c.move);
        EXPECT_EQ(resizeShown(), c.resize);
        EXPECT_EQ(canvas->moveGrip->needsDisplay(), c.move);
        EXPECT_EQ(canvas->resizeGrip->needsDisplay(), c.resize);
    }
}

TEST_F(Canvas, PointerEventsTrackTheLocationInViewCoordinates) {
    canvas->pinIsVisible = true;
    canvas->dispatchTrackingEvent(at(E::MouseEntered, 10, 10));
    EXPECT_TRUE(moveShown());
    pointerAt(790, 5);
    EXPECT_FALSE(moveShown());
    EXPECT_TRUE(resizeShown());
    EXPECT_EQ(canvas->pointerLocation, (Point{790, 5}));
    canvas->dispatchTrackingEvent(at(E::MouseExited, 790, 5));
    EXPECT_EQ(canvas->pointerLocation, std::nullopt);
    EXPECT_FALSE(resizeShown());
}

TEST_F(Canvas, TheMoveGripStartsTheHandlerThenLetsThePlatformDragThePanel) {
    canvas->pinIsVisible = true;
    std::vector<std::string> steps;
    canvas->setMoveHandler([&] {
        steps.push_back(std::string("handler moving=") + (canvas->moveIsInProgress ? "1" : "0") +
                        " shown=" + (moveShown() ? "1" : "0"));
    });
    window.duringWindowDrag = [&] { steps.push_back("drag"); };
    const InputEvent down = at(E::LeftMouseDown, 5, 5);
    EXPECT_TRUE(canvas->moveGrip->mouseDown(down, window));
    EXPECT_EQ(steps, (std::vector<std::string>{"handler moving=1 shown=1", "drag"}));
    ASSERT_EQ(window.windowDrags.size(), 1u);
    EXPECT_FALSE(canvas->moveIsInProgress);
    EXPECT_FALSE(moveShown());  // the pointer was never reported in the corner
}

TEST_F(Canvas, TheResizeGripTracksDragsUntilTheButtonGoesUp) {
    canvas->pinIsVisible = true;
    bool accept = false;
    std::vector<Point> drags;
    bool resizingAtEnd = false;
    int ends = 0;
    canvas->setResizeHandlers([&](const InputEvent&) { return accept; },
                              [&](const InputEvent& e) { drags.push_back(e.locationInWindow); },
                              [&] {
                                  ++ends;
                                  resizingAtEnd = canvas->resizeIsInProgress;
                              });
    window.post(at(E::LeftMouseDragged, 1, 1));
    EXPECT_TRUE(canvas->resizeGrip->mouseDown(at(E::LeftMouseDown, 790, 5), window));
    EXPECT_EQ(window.trackingWaits, 0);  // refused: no tracking
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(canvas->resizeIsInProgress);

    accept = true;
    window.pending.clear();
    window.post(at(E::LeftMouseDragged, 700, 5));
    window.post(at(E::MouseMoved, 0, 0));
    window.post(at(E::RightMouseDown, 0, 0));
    window.post(at(E::LeftMouseDragged, 650, -20));
    window.post(at(E::LeftMouseUp, 650, -20));
    window.post(at(E::LeftMouseDragged, 1, 1));
    canvas->resizeGrip->mouseDown(at(E::LeftMouseDown, 790, 5), window);
    EXPECT_EQ(drags, (std::vector<Point>{{700, 5}, {650, -20}}));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(resizingAtEnd);  // the overlay's end runs before the flag clears
    EXPECT_FALSE(canvas->resizeIsInProgress);
    // Other kinds stayed queued, in order; the up was consumed.
    ASSERT_EQ(window.pending.size(), 3u);
    EXPECT_EQ(window.pending[0].event.type, E::MouseMoved);
    EXPECT_EQ(window.pending[1].event.type, E::RightMouseDown);
    EXPECT_EQ(window.pending[2].event.type, E::LeftMouseDragged);

    // No more events at all: the resize ends.
    window.pending.clear();
    canvas->resizeGrip->mouseDown(at(E::LeftMouseDown, 790, 5), window);
    EXPECT_EQ(ends, 2);
}

TEST_F(Canvas, AResizeKeepsItsGripVisibleUntilItEnds) {
    canvas->pinIsVisible = true;
    canvas->setResizeHandlers([](const InputEvent&) { return true; }, nullptr, nullptr);
    pointerAt(790, 5);
    canvas->resizeGrip->onResizeBegin(at(E::LeftMouseDown, 790, 5));
    pointerAt(400, 300);
    EXPECT_TRUE(resizeShown());
    canvas->resizeGrip->onResizeEnd();
    EXPECT_FALSE(resizeShown());
}

TEST_F(Canvas, GripsDrawTheirBackdropAndStrokes) {
    using K = Path::Element::Kind;
    auto segments = [](const Path& p) {
        std::vector<std::pair<Point, Point>> out;
        for (std::size_t i = 0; i + 1 < p.elements.size(); i += 2) {
            EXPECT_EQ(p.elements[i].kind, K::MoveTo);
            EXPECT_EQ(p.elements[i + 1].kind, K::LineTo);
            out.emplace_back(p.elements[i].point, p.elements[i + 1].point);
        }
        return out;
    };
    using Seg = std::pair<Point, Point>;

    RecordingPainter move;
    canvas->moveGrip->draw(move, canvas->moveGrip->bounds());
    ASSERT_EQ(move.fills.size(), 1u);
    EXPECT_EQ(move.fills[0].rect, Rect(3, 3, 20, 20));
    EXPECT_EQ(move.fills[0].radiusX, 5);
    EXPECT_EQ(move.fills[0].radiusY, 5);
    EXPECT_EQ(move.fills[0].color, Color::black(0.28));
    ASSERT_EQ(move.strokes.size(), 1u);
    const Path& arrow = move.strokes[0].path;
    EXPECT_EQ(arrow.lineWidth, 1.5);
    EXPECT_EQ(arrow.lineCap, LineCap::Round);
    EXPECT_EQ(arrow.lineJoin, LineJoin::Round);
    EXPECT_EQ(move.strokes[0].color, Color::white(0.9));
    const Point c{13, 13};
    EXPECT_EQ(segments(arrow), (std::vector<Seg>{
                                   {c, {5, 13}},
                                   {c, {21, 13}},
                                   {c, {13, 5}},
                                   {c, {13, 21}},
                                   {{5, 13}, {9, 16}},
                                   {{5, 13}, {9, 10}},
                                   {{21, 13}, {17, 16}},
                                   {{21, 13}, {17, 10}},
                                   {{13, 5}, {10, 9}},
                                   {{13, 5}, {16, 9}},
                                   {{13, 21}, {10, 17}},
                                   {{13, 21}, {16, 17}},
                               }));

    RecordingPainter resize;
    canvas->resizeGrip->draw(resize, canvas->resizeGrip->bounds());
    ASSERT_EQ(resize.fills.size(), 1u);
    EXPECT_EQ(resize.fills[0].rect, Rect(3, 3, 20, 20));
    EXPECT_EQ(resize.fills[0].color, Color::black(0.28));
    ASSERT_EQ(resize.strokes.size(), 1u);
    EXPECT_EQ(resize.strokes[0].path.lineWidth, 1.6);
    EXPECT_EQ(resize.strokes[0].path.lineCap, LineCap::Round);
    EXPECT_EQ(resize.strokes[0].color, Color::white(0.88));
    EXPECT_EQ(segments(resize.strokes[0].path),
              (std::vector<Seg>{{{19, 5}, {21, 7}}, {{14, 5}, {21, 12}}, {{9, 5}, {21, 17}}}));
}

namespace {
struct CopyResize : OverlayFixture {
    void SetUp() override { makeInFront(); }
    // Presses the resize grip at its centre and drags through the screen points.
    void resizeThrough(const std::vector<Point>& screenPoints) {
        const Rect f = panel->frame();
        panel->deliver(event(E::MouseMoved, f.width() - 13, 13));
        const Point start{f.maxX() - 13, f.minY() + 13};
        panel->postAtScreen(event(E::LeftMouseDown, 0, 0), start);
        for (Point p : screenPoints) panel->postAtScreen(event(E::LeftMouseDragged, 0, 0), p);
        panel->postAtScreen(event(E::LeftMouseUp, 0, 0), screenPoints.empty() ? start : screenPoints.back());
        panel->pump();
    }
};
}  // namespace

TEST_F(CopyResize, TheTopLeftCornerStaysAndTheSizeStopsAt320By220) {
    // Frame 200, 200, 800 × 600: top-left (200, 800); the press is at (987, 213).
    const std::size_t before = panel->frameWrites.size();
    resizeThrough({{887, 313}, {400, 700}, {0, 2000}, {1087, 113}});
    std::vector<Rect> frames;
    for (std::size_t i = before; i < panel->frameWrites.size(); ++i) {
        EXPECT_TRUE(panel->frameWrites[i].display);
        frames.push_back(panel->frameWrites[i].frame);
    }
    EXPECT_EQ(frames, (std::vector<Rect>{
                          Rect(200, 300, 700, 500), Rect(200, 580, 320, 220),  // held at the minimum
                          Rect(200, 580, 320, 220), Rect(200, 100, 900, 700),  // no maximum, no aspect ratio
                      }));
    EXPECT_FALSE(canvas().resizeIsInProgress);
    EXPECT_EQ(canvas().frame(), Rect(0, 0, 900, 700));
    EXPECT_EQ(canvas().resizeGrip->frame(), Rect(874, 0, 26, 26));
    // The user's size stays; the place still follows the target's top-left corner.
    desktop.window(wid)->bounds.origin = {250, 100};
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame(), Rect(250, 100, 900, 700));
}

TEST_F(CopyResize, ACopyThatIsNotInFrontCannotBeResized) {
    overlay->sendBehind();
    canvas().resizeGrip->mouseDown(event(E::LeftMouseDown, 787, 13), *panel);
    EXPECT_FALSE(canvas().resizeIsInProgress);
    EXPECT_EQ(panel->trackingWaits, 0);
    // Back in front, the copy still takes the target's size.
    overlay->bringToFront();
    desktop.window(wid)->bounds.size = {500, 400};
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame().size, (Size{500, 400}));
}

TEST_F(CopyResize, GoingBehindMidMoveHidesTheGrips) {
    panel->deliver(event(E::MouseMoved, 10, 10));
    bool shownDuringDrag = false, shownAfterBehind = true;
    panel->duringWindowDrag = [&] {
        shownDuringDrag = !canvas().moveGrip->isHidden();
        overlay->sendBehind();
        shownAfterBehind = !canvas().moveGrip->isHidden();
    };
    panel->deliver(event(E::LeftMouseDown, 10, 10));
    EXPECT_TRUE(shownDuringDrag);
    EXPECT_FALSE(shownAfterBehind);
    // The move counts although the copy went behind: back in front, it stays
    // where it is when the target moves.
    overlay->bringToFront();
    desktop.window(wid)->bounds.origin = {300, 100};
    env.advanceBy(WindowOverlay::frameSyncInterval);
    EXPECT_EQ(panel->frame().origin, (Point{200, 200}));
}
