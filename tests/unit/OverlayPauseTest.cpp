// A copy that cannot be live says so: which states of the real window pause
// its copy, what the paused copy shows, and what a click on it does.
#include "OverlayFixture.h"

#include "backends/sim/overlay/RecordingPainter.h"
#include "platform/overlay/InputEvent.h"

namespace loftwing::test {
namespace {

using E = EventType;

struct Pause : OverlayFixture {
    void SetUp() override { makeInFront(); }
    SimDesktop::Window& target() { return *desktop.window(wid); }
    void send(EventType type, double x, double y) { panel->deliver(event(type, x, y)); }
    std::size_t switches() { return count("overlay: switching to real window wid=" + std::to_string(wid)); }
};

}  // namespace

TEST_F(Pause, EachStateThatKeepsTheWindowFromBeingLivePausesTheCopyUntilItEnds) {
    struct Case {
        const char* name;
        void (*set)(SimDesktop::Window&, bool);
        const char* reason;
    };
    const Case cases[] = {
        {"minimised", [](SimDesktop::Window& w, bool on) { w.minimised = on; },
         "the window is not on screen (minimised)"},
        {"on another desktop", [](SimDesktop::Window& w, bool on) { w.otherSpace = on; },
         "the window is not on screen (on another desktop)"},
        {"unmapped", [](SimDesktop::Window& w, bool on) { w.hidden = on; }, "the window is not on screen (unmapped)"},
        {"not answering", [](SimDesktop::Window& w, bool on) { w.responding = !on; }, "its program does not answer"},
    };
    const std::string paused = "overlay: paused wid=" + std::to_string(wid) + ": ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->syncFrameWithTarget();
        EXPECT_FALSE(overlay->isPaused());
        EXPECT_FALSE(canvas().showsPaused());

        c.set(target(), true);
        overlay->syncFrameWithTarget();
        EXPECT_TRUE(overlay->isPaused());
        EXPECT_TRUE(canvas().showsPaused());
        EXPECT_TRUE(inFront());  // still in front, with its last picture
        settle();
        const auto said = linesStartingWith(paused);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back().find(c.reason), paused.size());
        overlay->syncFrameWithTarget();  // said once, not at every sync
        settle();
        EXPECT_EQ(linesStartingWith(paused).size(), said.size());

        c.set(target(), false);
        overlay->syncFrameWithTarget();
        EXPECT_FALSE(overlay->isPaused());
        EXPECT_FALSE(canvas().showsPaused());
    }
    settle();
    EXPECT_EQ(count("overlay: live again wid=" + std::to_string(wid)), 4u);
}

TEST_F(Pause, ANewReasonForAPausedCopyIsSaidOnceAndTheCopyStaysPaused) {
    const std::string paused = "overlay: paused wid=" + std::to_string(wid) + ": ";
    struct Step {
        const char* name;
        bool minimised, otherSpace, responding;
        const char* says;
    };
    // Each step changes the reason of a pause that goes on.
    const Step steps[] = {
        {"minimised", true, false, true, "the window is not on screen (minimised)"},
        {"restored on another desktop", false, true, true, "the window is not on screen (on another desktop)"},
        {"back, but not answering", false, false, false, "its program does not answer"},
        {"minimised while not answering", true, false, false, "the window is not on screen (minimised)"},
    };
    std::size_t said = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        target().minimised = s.minimised;
        target().otherSpace = s.otherSpace;
        target().responding = s.responding;
        overlay->syncFrameWithTarget();
        overlay->syncFrameWithTarget();  // the same reason again says nothing
        settle();
        EXPECT_TRUE(overlay->isPaused());
        EXPECT_TRUE(canvas().showsPaused());
        const auto lines = linesStartingWith(paused);
        ASSERT_EQ(lines.size(), ++said);
        EXPECT_EQ(lines.back(), paused + s.says);
    }
    EXPECT_EQ(count("overlay: live again wid=" + std::to_string(wid)), 0u);

    // A window list that cannot tell why the window is off screen.
    const Dictionary untold{{WindowInfoKey::IsOnscreen, Value(false)}};
    EXPECT_EQ(OverlayPause::reasonFor(WindowListEntry::read(untold)), OverlayPause::Reason::NotOnScreen);
    EXPECT_STREQ(OverlayPause::describe(OverlayPause::reasonFor(WindowListEntry::read(untold))),
                 "the window is not on screen");
}

TEST_F(Pause, FramesFlowingAgainEndAPauseForNotAnsweringButNotForAWindowOffScreen) {
    target().responding = false;
    overlay->syncFrameWithTarget();
    ASSERT_TRUE(overlay->isPaused());
    stream().deliverFrame();
    settle();
    EXPECT_FALSE(overlay->isPaused());
    EXPECT_FALSE(canvas().showsPaused());

    target().responding = true;
    target().minimised = true;
    overlay->syncFrameWithTarget();
    ASSERT_TRUE(overlay->isPaused());
    stream().deliverFrame();
    settle();
    EXPECT_TRUE(overlay->isPaused());
}

TEST_F(Pause, APressOnAPausedCopySwitchesToTheRealWindowAndNothingIsForwarded) {
    target().minimised = true;
    overlay->syncFrameWithTarget();
    ASSERT_TRUE(overlay->isPaused());

    send(E::LeftMouseDown, 400, 300);
    send(E::LeftMouseUp, 400, 300);
    settle();
    EXPECT_EQ(switches(), 1u);
    EXPECT_FALSE(inFront());  // the switch sends the copy behind
    EXPECT_GT(count("raiseWindow: "), 0u);
    EXPECT_TRUE(env.eventPoster.posted.empty());

    // Back in front and still paused: other buttons switch too; drags,
    // releases and scrolling are dropped.
    overlay->bringToFront();
    settle();
    InputEvent wheel = event(E::ScrollWheel, 400, 300);
    wheel.scrollingDeltaY = 3;
    panel->deliver(wheel);
    send(E::RightMouseDragged, 400, 300);
    send(E::RightMouseUp, 400, 300);
    settle();
    EXPECT_EQ(switches(), 1u);
    send(E::RightMouseDown, 400, 300);
    settle();
    EXPECT_EQ(switches(), 2u);
    EXPECT_TRUE(env.eventPoster.posted.empty());
}

TEST_F(Pause, TheGripsStillMoveAPausedCopy) {
    target().minimised = true;
    overlay->syncFrameWithTarget();
    send(E::MouseMoved, 10, 10);  // the grip shows near its corner
    send(E::LeftMouseDown, 10, 10);
    EXPECT_EQ(panel->windowDrags.size(), 1u);  // the window drag of the move grip
    EXPECT_EQ(switches(), 0u);
}

TEST_F(Pause, ThePausedCopyIsDimmedWithTheBadgeInItsTopRightCorner) {
    const auto& badge = *canvas().pausedBadge;
    EXPECT_EQ(badge.frame(), Rect(0, 0, 800, 600));
    RecordingPainter painter;
    badge.draw(painter, badge.bounds());
    ASSERT_EQ(painter.fills.size(), 2u);
    EXPECT_EQ(painter.fills[0].rect, Rect(0, 0, 800, 600));  // the dimming
    EXPECT_EQ(painter.fills[0].color, Color::black(0.35));
    EXPECT_EQ(painter.fills[1].rect, Rect(708, 568, 84, 24));  // top right, 8 in from both edges
    EXPECT_EQ(painter.fills[1].radiusX, 5);
    EXPECT_EQ(painter.fills[1].color, Color::black(0.28));  // the grips' backdrop
    ASSERT_EQ(painter.texts.size(), 1u);
    EXPECT_EQ(painter.texts[0].text, "In pausa");
    EXPECT_EQ(painter.texts[0].rect, painter.fills[1].rect);
    EXPECT_EQ(painter.texts[0].color, Color::white(0.9));
}

}  // namespace loftwing::test
