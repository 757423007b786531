#include "OverlayFixture.h"
#include "backends/sim/overlay/SimPicture.h"
#include "loftwing/overlay/WindowOverlayFactory.h"
#include "loftwing/pins/PinnedWindowTracker.h"

using namespace loftwing;
using loftwing::test::OverlayFixture;
using E = loftwing::EventType;

namespace {

struct FloatingCopy : OverlayFixture {
    std::vector<std::string> journalSince(std::size_t from) const {
        return {panel->journal.begin() + static_cast<std::ptrdiff_t>(from), panel->journal.end()};
    }
    // Resizes through the resize grip as a person would: the pointer comes
    // into the corner, presses, drags by (dx, dy) on the screen and lets go.
    void dragResizeGrip(double dx, double dy) {
        const Rect f = panel->frame();
        const Point start{f.maxX() - 10, f.minY() + 10};
        panel->deliver(event(E::MouseMoved, start.x - f.x(), start.y - f.y()));
        panel->postAtScreen(event(E::LeftMouseDown, 0, 0), start);
        panel->postAtScreen(event(E::LeftMouseDragged, 0, 0), {start.x + dx / 2, start.y + dy / 2});
        panel->postAtScreen(event(E::LeftMouseDragged, 0, 0), {start.x + dx, start.y + dy});
        panel->postAtScreen(event(E::LeftMouseUp, 0, 0), {start.x + dx, start.y + dy});
        panel->pump();
    }
    // Moves through the move grip; the platform's window drag moves it by offset.
    void dragMoveGrip(Point offset) {
        panel->deliver(event(E::MouseMoved, 10, 10));
        panel->windowDragOffset = offset;
        panel->deliver(event(E::LeftMouseDown, 10, 10));
        panel->deliver(event(E::LeftMouseUp, 10, 10));
        panel->windowDragOffset = {};
    }
    void moveTarget(double x, double y) { desktop.window(wid)->bounds.origin = {x, y}; }
    void resizeTarget(double w, double h) { desktop.window(wid)->bounds.size = {w, h}; }
    // Whether the frame sync runs: the copy follows a move of its target
    // within one interval. The target is put back afterwards.
    bool frameSyncRuns() {
        const Rect target = desktop.window(wid)->bounds;
        const std::size_t writes = panel->frameWrites.size();
        moveTarget(target.x() + 7, target.y());
        env.advanceBy(WindowOverlay::frameSyncInterval);
        const bool followed = panel->frameWrites.size() > writes;
        desktop.window(wid)->bounds = target;
        env.advanceBy(WindowOverlay::frameSyncInterval);
        return followed;
    }

    enum class State { Created, Front, Behind, Hidden };
    void expectState(State s) {
        SCOPED_TRACE(static_cast<int>(s));
        const bool onScreen = s == State::Front || s == State::Behind;
        EXPECT_EQ(panel->visible, onScreen);
        EXPECT_EQ(inFront(), s == State::Front);
        EXPECT_EQ(env.capture.runningStreams(wid), s == State::Front ? 1u : 0u);
        EXPECT_EQ(frameSyncRuns(), s == State::Front);
        if (s == State::Created || s == State::Front) {
            EXPECT_EQ(panel->level, 4);
        }
        if (s == State::Front) {
            EXPECT_EQ(panel->alpha, 1.0);
        }
        if (s == State::Behind) {
            EXPECT_EQ(panel->level, -1);  // one below normal windows (0)
            EXPECT_NE(contentLayer().contents(), nullptr);
        }
        if (s == State::Hidden) {
            EXPECT_EQ(contentLayer().contents(), nullptr);
        }
    }
};

}  // namespace

TEST_F(FloatingCopy, CreationPlacesAnUnshownPanelOverTheTargetAndLooksTheWindowUp) {
    make();
    EXPECT_EQ(panel->frame(), Rect(200, 200, 800, 600));  // y = 900 - 100 - 600
    const PanelConfiguration& c = panel->configuration;
    EXPECT_TRUE(c.nonactivating);
    EXPECT_FALSE(c.opaque);
    EXPECT_TRUE(c.clearBackground);
    EXPECT_TRUE(c.hasShadow);
    EXPECT_TRUE(c.floatingPanel);
    EXPECT_FALSE(c.hidesOnDeactivate);
    EXPECT_EQ(panel->level, 4);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(panel->collectionBehavior, CollectionBehavior::FullScreenAuxiliary);
    EXPECT_EQ(contentLayer().contentsGravity(), ContentsGravity::Resize);
    EXPECT_EQ(panel->contentView.get(), &canvas());
    EXPECT_EQ(canvas().frame(), Rect(0, 0, 800, 600));
    ASSERT_EQ(env.capture.lookups.size(), 1u);
    EXPECT_FALSE(env.capture.lookups[0].excludeDesktopWindows);
    EXPECT_FALSE(env.capture.lookups[0].onScreenWindowsOnly);

    settle();
    EXPECT_EQ(count("overlay: resolved SCWindow for wid=" + std::to_string(wid) + " title='Doc'"), 1u);
    EXPECT_TRUE(env.capture.streams.empty());  // the lookup at creation starts nothing
    expectState(State::Created);
}

TEST_F(FloatingCopy, ShowOnAllSpacesJoinsEverySpace) {
    env.defaults.setBool("pinToAllSpaces", true);
    make();
    EXPECT_EQ(panel->collectionBehavior,
              CollectionBehavior::FullScreenAuxiliary | CollectionBehavior::CanJoinAllSpaces);
    env.defaults.setBool("pinToAllSpaces", false);
    overlay->applyCollectionBehavior();
    EXPECT_EQ(panel->collectionBehavior, CollectionBehavior::FullScreenAuxiliary);
}

TEST_F(FloatingCopy, TargetMissingAtCreationStartsAtTheFallbackFrameUntilASyncFindsIt) {
    desktop.windowListFailure = SimDesktop::WindowListFailure::Unreadable;
    make();
    EXPECT_EQ(panel->frame(), Rect(100, 100, 800, 600));
    overlay->syncFrameWithTarget();
    EXPECT_EQ(panel->frame(), Rect(100, 100, 800, 600));  // still missing: unchanged
    desktop.windowListFailure = SimDesktop::WindowListFailure::None;
    overlay->syncFrameWithTarget();
    EXPECT_EQ(panel->frame(), Rect(200, 200, 800, 600));
    EXPECT_EQ(canvas().frame(), Rect(0, 0, 800, 600));
}

TEST_F(FloatingCopy, StateTableAcrossEveryTransition) {
    make();
    settle();
    expectState(State::Created);

    overlay->bringToFront();
    settle();
    env.advanceBy(0.15);
    expectState(State::Front);
    stream().deliverFrame();
    settle();

    overlay->bringToFront();  // reassert
    settle();
    expectState(State::Front);

    overlay->sendBehind();
    settle();
    expectState(State::Behind);

    overlay->bringToFront();
    settle();
    expectState(State::Front);

    overlay->hideOverlay();
    settle();
    expectState(State::Hidden);

    overlay->bringToFront();
    settle();
    env.advanceBy(0.15);
    expectState(State::Front);
}

TEST_F(FloatingCopy, FirstShowTakesAStillPictureThenFadesIn) {
    make();
    settle();
    overlay->bringToFront();
    EXPECT_EQ(count("overlay: bringToFront wid=" + std::to_string(wid)), 1u);
    // Waiting for the picture: not shown yet.
    ASSERT_EQ(env.capture.images.size(), 1u);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(env.capture.images[0].configuration.width, 1600);  // the filter's scale 2, unchecked
    const std::size_t before = panel->journal.size();

    settle();
    auto still = std::dynamic_pointer_cast<const SimPicture>(contentLayer().contents());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->kind, "still");
    EXPECT_EQ(journalSince(before),
              (std::vector<std::string>{"level 4", "alpha 0", "orderFrontRegardless", "fade 1 0.15"}));
    EXPECT_EQ(panel->alpha, 0.0);
    env.advanceBy(0.15);
    EXPECT_EQ(panel->alpha, 1.0);
    EXPECT_TRUE(stream().startRequested);  // started without waiting for the fade
}

TEST_F(FloatingCopy, FirstShowBeforeTheWindowIsKnownFadesInAtOnce) {
    make();  // the lookup is still in flight
    overlay->bringToFront();
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(env.capture.images.empty());
    EXPECT_EQ(panel->journal.back(), "fade 1 0.15");
}

TEST_F(FloatingCopy, PreShowFailureIsLoggedAndTheCopyFadesInAnyway) {
    make();
    settle();
    env.capture.imageError = CaptureError{"SCStreamErrorDomain", -3802, "no picture"};
    overlay->bringToFront();
    settle();
    EXPECT_EQ(count("overlay: pre-show capture failed wid=" + std::to_string(wid) +
                    ": Error Domain=SCStreamErrorDomain Code=-3802 \"no picture\""),
              1u);
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->journal.back(), "fade 1 0.15");
    EXPECT_EQ(contentLayer().contents(), nullptr);
}

TEST_F(FloatingCopy, PreShowPictureArrivingAfterTheCopyWentBehindDoesNotBringItBack) {
    make();
    settle();
    overlay->bringToFront();  // the picture is being taken
    overlay->sendBehind();
    settle();
    EXPECT_EQ(panel->level, -1);
    EXPECT_EQ(panel->journal.back(), "orderBack");
    EXPECT_TRUE(env.capture.streams.empty());
    EXPECT_FALSE(frameSyncRuns());
    // The next reconciliation brings it up normally.
    overlay->bringToFront();
    settle();
    EXPECT_EQ(panel->level, 4);
    EXPECT_EQ(env.capture.runningStreams(wid), 1u);
}

TEST_F(FloatingCopy, ReassertingNeverFadesAgainAndKeepsTheRunningTimer) {
    makeInFront();
    env.advanceBy(0.4);
    const std::size_t before = panel->journal.size();
    const std::size_t streams = env.capture.streams.size();
    overlay->bringToFront();
    EXPECT_EQ(count("overlay: reasserting front order wid=" + std::to_string(wid)), 1u);
    EXPECT_EQ(journalSince(before), (std::vector<std::string>{"level 4", "orderFrontRegardless"}));
    EXPECT_EQ(env.capture.streams.size(), streams);
    // The timer started by the fade-in fires at 0.5 s, not 0.5 s after the reassertion.
    moveTarget(260, 100);
    env.advanceBy(0.11);
    EXPECT_EQ(panel->frame().x(), 260);
}

TEST_F(FloatingCopy, SendBehindOnlyActsOnACopyInFront) {
    make();
    settle();
    overlay->sendBehind();
    EXPECT_TRUE(panel->journal.size() == 1u);  // only the creation's level
    EXPECT_EQ(count("overlay: sendBehind"), 0u);

    overlay->bringToFront();
    settle();
    stream().deliverFrame();
    settle();
    const auto picture = contentLayer().contents();
    overlay->sendBehind();
    overlay->sendBehind();
    EXPECT_EQ(count("overlay: sendBehind wid=" + std::to_string(wid)), 1u);
    EXPECT_EQ(panel->journal.back(), "orderBack");
    EXPECT_EQ(contentLayer().contents(), picture);
    EXPECT_TRUE(stream().stopRequested);

    // Back to front without a fade: the panel is still on screen.
    const std::size_t before = panel->journal.size();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(journalSince(before), (std::vector<std::string>{"level 4", "orderFrontRegardless"}));
    EXPECT_EQ(env.capture.runningStreams(wid), 1u);
    EXPECT_TRUE(frameSyncRuns());
}

TEST_F(FloatingCopy, HideRunsInFullEveryTimeAndTheNextShowFadesInWithANewPicture) {
    makeInFront();
    stream().deliverFrame();
    settle();
    ASSERT_FALSE(stream().deliveredBuffers.back().expired());  // held while shown
    rt.axScroller.cache[wid] = AXScrollerState::Resolved{};
    overlay->hideOverlay();
    overlay->hideOverlay();
    settle();
    EXPECT_EQ(count("overlay: hideOverlay wid=" + std::to_string(wid)), 2u);
    EXPECT_EQ(rt.axScroller.cache.count(wid), 0u);
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(stream().deliveredBuffers.back().expired());
    EXPECT_EQ(contentLayer().contents(), nullptr);

    overlay->bringToFront();
    settle();
    EXPECT_EQ(env.capture.images.size(), 2u);
    EXPECT_EQ(panel->journal.back(), "fade 1 0.15");
}

TEST_F(FloatingCopy, FrameSyncFollowsTheTargetTwiceASecondWithoutRedisplay) {
    makeInFront();
    moveTarget(300, 50);
    resizeTarget(700, 500);
    env.advanceBy(0.49);
    EXPECT_EQ(panel->frame(), Rect(200, 200, 800, 600));
    env.advanceBy(0.01);
    EXPECT_EQ(panel->frame(), Rect(300, 350, 700, 500));  // 900 - 50 - 500
    EXPECT_FALSE(panel->frameWrites.back().display);
    const std::size_t writes = panel->frameWrites.size();
    env.advanceBy(0.5);
    EXPECT_EQ(panel->frameWrites.size(), writes);  // unchanged: not written again
    overlay->sendBehind();
    moveTarget(0, 0);
    env.advanceBy(1.0);
    EXPECT_EQ(panel->frame().x(), 300);  // no sync while behind
}

TEST_F(FloatingCopy, ACopyResizedByTheUserKeepsItsSizeWithItsTopLeftOnTheTarget) {
    makeInFront();
    dragResizeGrip(-300, 100);  // 500 × 500 after the drag
    ASSERT_EQ(panel->frame(), Rect(200, 300, 500, 500));

    moveTarget(250, 130);  // top-left in screen coordinates: 250, 770
    resizeTarget(900, 700);
    env.advanceBy(0.5);
    EXPECT_EQ(panel->frame(), Rect(250, 270, 500, 500));
}

TEST_F(FloatingCopy, ACopyMovedByTheUserStaysButFollowsTheTargetsSize) {
    makeInFront();
    dragMoveGrip({-150, -120});
    ASSERT_EQ(panel->frame(), Rect(50, 80, 800, 600));

    moveTarget(400, 200);
    env.advanceBy(0.5);
    EXPECT_EQ(panel->frame(), Rect(50, 80, 800, 600));
    resizeTarget(600, 300);  // the bottom-left corner stays
    env.advanceBy(0.5);
    EXPECT_EQ(panel->frame(), Rect(50, 80, 600, 300));

    dragResizeGrip(100, 0);
    moveTarget(0, 0);
    resizeTarget(200, 200);
    env.advanceBy(0.5);
    EXPECT_EQ(panel->frame(), Rect(50, 80, 700, 300));  // both chosen by the user

    // The marks survive going behind and coming back.
    overlay->sendBehind();
    overlay->bringToFront();
    settle();
    EXPECT_EQ(panel->frame(), Rect(50, 80, 700, 300));
}

TEST_F(FloatingCopy, ReleasingTheOverlayStopsItsStreamAndTimerSilently) {
    makeInFront();
    auto s = env.capture.latestStream();
    const auto logged = lines().size();
    overlay.reset();
    EXPECT_TRUE(s->stopRequested);
    moveTarget(0, 0);
    const std::size_t writes = panel->frameWrites.size();
    env.advanceBy(1.0);
    settle();
    EXPECT_EQ(panel->frameWrites.size(), writes);
    s->deliverFrame();  // a late frame finds nobody
    settle();
    EXPECT_EQ(lines().size(), logged);
}

TEST_F(FloatingCopy, GetWindowFrameUsesThePrimaryScreensHeight) {
    desktop.screenList = {Screen{Rect(0, 0, 1920, 1080), 1.0}, Screen{Rect(1920, 0, 1440, 900), 2.0}};
    EXPECT_EQ(WindowOverlay::getWindowFrame(rt, wid), Rect(200, 380, 800, 600));
    EXPECT_EQ(WindowOverlay::windowBounds(rt, wid), Rect(200, 100, 800, 600));
    EXPECT_EQ(WindowOverlay::getWindowFrame(rt, 9999), std::nullopt);
    desktop.windowListFailure = SimDesktop::WindowListFailure::WrongShape;
    EXPECT_EQ(WindowOverlay::getWindowFrame(rt, wid), std::nullopt);
}

TEST_F(FloatingCopy, ThePinnedWindowsCopyFollowsTheTrackersReconciliation) {
    WindowOverlayFactory factory(rt);
    auto tracker = PinnedWindowTracker::create(rt, factory);
    const ProcessID otherPid = 702;
    desktop.addApp(otherPid, "Browser");
    const WindowID other = desktop.addWindow(otherPid, "Page", Rect(0, 0, 300, 300)).number;
    desktop.focusWindow(wid);
    env.advanceBy(0);

    tracker->pin(ForeignWindow{wid, pid, "Notes", "Doc"});
    env.advanceBy(0.2);
    panel = env.panels.made.back();
    EXPECT_FALSE(panel->visible);  // the target is frontmost: kept unshown

    desktop.focusWindow(other);
    env.advanceBy(0.15);
    settle();
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->level, 4);
    EXPECT_EQ(env.capture.runningStreams(wid), 1u);

    desktop.focusWindow(wid);
    env.advanceBy(0.15);
    settle();
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->level, -1);
    EXPECT_EQ(env.capture.runningStreams(wid), 0u);

    desktop.focusWindow(other);
    env.advanceBy(0.15);
    settle();
    EXPECT_EQ(panel->level, 4);

    desktop.closeWindow(wid);
    env.advanceBy(2.0);
    settle();
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(tracker->overlays().empty());
    EXPECT_EQ(env.capture.runningStreams(wid), 0u);
}

TEST(OverlayFactory, NeedsCaptureAndPanels) {
    loftwing::test::TempDir home;
    SimEnvironment env(home.path());
    env.runtime.capture = nullptr;
    EXPECT_THROW(WindowOverlayFactory{env.runtime}, std::invalid_argument);
}
