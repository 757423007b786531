// A copy whose window cannot take its input says so: the simulated poster
// refuses a window's input as a real desktop's does for a program that shows
// no accessibility tree, the tracker keeps what it says of each pinned
// window, the copy shows the one-line notice from its first use until the
// window takes input again, and the notice's place and size on the copy.
#include "OverlayFixture.h"
#include "ScopedLanguage.h"
#include "backends/sim/overlay/RecordingPainter.h"
#include "loftwing/overlay/WindowOverlayFactory.h"
#include "loftwing/pins/PinnedWindowTracker.h"
#include "loftwing/pins/WindowDetector.h"

namespace loftwing::test {
namespace {

using E = EventType;
constexpr const char* kNotice = "Riavvia questo programma una volta per usarlo dalla copia";

// The window pinned through the tracker, with a real copy on the simulated desktop.
struct Refusal : OverlayFixture {
    std::unique_ptr<WindowOverlayFactory> factory = std::make_unique<WindowOverlayFactory>(rt);
    std::shared_ptr<PinnedWindowTracker> tracker = PinnedWindowTracker::create(rt, *factory);

    void SetUp() override {
        desktop.focusWindow(wid);
        tracker->pin(*WindowDetector::getFrontmostForeignWindow(rt));
        overlay = std::dynamic_pointer_cast<WindowOverlay>(tracker->overlays().at(wid));
        panel = env.panels.made.back();
        settle();
        overlay->bringToFront();
        settle();
    }
    void TearDown() override {
        tracker->unpinAll();
        env.advanceBy(1);  // the tracker's delayed reconciliations
    }
    void click() {
        panel->deliver(event(E::LeftMouseDown, 400, 300));
        panel->deliver(event(E::LeftMouseUp, 400, 300));
        settle();
    }
    bool noticed() const { return canvas().showsInputRefused(); }
};

}  // namespace

TEST_F(Refusal, TheCopySaysSoFromItsFirstUseUntilTheWindowTakesInput) {
    EXPECT_FALSE(noticed());
    env.eventPoster.refusingInput[wid] = InputRefusal::NoAccessibilityTree;
    settle();
    EXPECT_FALSE(noticed()) << "nothing is known before the copy is used";
    EXPECT_FALSE(tracker->inputRefusal(wid));

    click();
    EXPECT_EQ(env.eventPoster.posted.size(), 2u);  // posted all the same
    EXPECT_TRUE(noticed());
    EXPECT_EQ(tracker->inputRefusal(wid), InputRefusal::NoAccessibilityTree);
    click();
    EXPECT_EQ(env.eventPoster.statusesTold, 1) << "told once, not at every event";
    EXPECT_TRUE(noticed());

    // A scroll counts as any other use.
    env.eventPoster.refusingInput.clear();
    InputEvent wheel = event(E::ScrollWheel, 400, 300);
    wheel.scrollingDeltaY = 2;
    panel->deliver(wheel);
    settle();
    EXPECT_FALSE(noticed());
    EXPECT_FALSE(tracker->inputRefusal(wid));
    EXPECT_EQ(env.eventPoster.statusesTold, 2);
}

TEST_F(Refusal, OnlyWhatIsSaidOfAPinnedWindowOfItsOwnProgramCounts) {
    struct Case {
        const char* name;
        InputStatus status;
        bool shown;
    } const cases[] = {
        {"the pinned window", {wid, pid, InputRefusal::NoAccessibilityTree}, true},
        {"its number, another program's", {wid, pid + 1, InputRefusal::NoAccessibilityTree}, false},
        {"a window not pinned", {wid + 100, pid, InputRefusal::NoAccessibilityTree}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.eventPoster.reportInputStatus(c.status);
        EXPECT_EQ(noticed(), c.shown);
        EXPECT_EQ(tracker->inputRefusal(c.status.window).has_value(), c.shown);
        env.eventPoster.reportInputStatus({c.status.window, c.status.pid, std::nullopt});
        EXPECT_FALSE(noticed());
        EXPECT_FALSE(tracker->inputRefusal(c.status.window));
    }
}

// The poster tells only changes: what it said of a window is kept while its
// program runs, so a copy made again says it at once; news of a window that
// is not pinned is kept for it too. A program that ended takes it along.
TEST_F(Refusal, WhatWasSaidOfAWindowHoldsForItsNextCopyUntilItsProgramEnds) {
    env.eventPoster.refusingInput[wid] = InputRefusal::NoAccessibilityTree;
    click();
    ASSERT_TRUE(noticed());
    tracker->unpin(wid);
    EXPECT_FALSE(tracker->inputRefusal(wid)) << "not pinned";
    tracker->pin(*WindowDetector::getFrontmostForeignWindow(rt));
    settle();
    auto again = std::dynamic_pointer_cast<WindowOverlay>(tracker->overlays().at(wid));
    EXPECT_TRUE(again->showsInputRefusal()) << "the copy made again does not say so";
    EXPECT_EQ(tracker->inputRefusal(wid), InputRefusal::NoAccessibilityTree);
    EXPECT_EQ(env.eventPoster.statusesTold, 1);

    // Said while not pinned: said at the next pin.
    tracker->unpin(wid);
    env.eventPoster.reportInputStatus({wid, pid, std::nullopt});
    env.eventPoster.reportInputStatus({wid, pid, InputRefusal::NoAccessibilityTree});
    tracker->pin(*WindowDetector::getFrontmostForeignWindow(rt));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<WindowOverlay>(tracker->overlays().at(wid))->showsInputRefusal());

    // Its program ends: what was said goes with it.
    desktop.terminateApp(pid);
    settle();
    EXPECT_FALSE(tracker->isPinned(wid));
    desktop.addApp(pid, "Notes");
    const WindowID next = desktop.addWindow(pid, "Doc", Rect(200, 100, 800, 600)).number;
    desktop.focusWindow(next);
    tracker->pin(*WindowDetector::getFrontmostForeignWindow(rt));
    settle();
    EXPECT_FALSE(tracker->inputRefusal(next));
    EXPECT_FALSE(std::dynamic_pointer_cast<WindowOverlay>(tracker->overlays().at(next))->showsInputRefusal());
}

TEST_F(Refusal, TheNoticeIsOneLineAlongTheTopBelowThePausedBadgeAndSmallerOnANarrowCopy) {
    struct Case {
        const char* name;
        double width, height;
        bool paused;
        Rect banner;
        double textSize;
    } const cases[] = {
        {"a wide copy", 800, 600, false, Rect(8, 568, 784, 24), 13},
        {"paused: below the badge's row", 800, 600, true, Rect(8, 536, 784, 24), 13},
        // 57 characters in 304 - 16 points: a little over 9.
        {"the narrowest copy", 320, 220, false, Rect(8, 188, 304, 24), (304.0 - 16) / (0.55 * 57)},
        {"narrower still: no smaller than 9", 200, 220, false, Rect(8, 188, 184, 24), 9},
    };
    const auto& notice = *canvas().inputNotice;
    overlay->showInputRefusal(InputRefusal::NoAccessibilityTree);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas().setFrame(Rect(0, 0, c.width, c.height));
        canvas().setPaused(c.paused);
        EXPECT_EQ(notice.frame(), Rect(0, 0, c.width, c.height));
        RecordingPainter painter;
        notice.draw(painter, notice.bounds());
        ASSERT_EQ(painter.fills.size(), 1u);
        EXPECT_EQ(painter.fills[0].rect, c.banner);
        EXPECT_EQ(painter.fills[0].color, Color::black(0.85));
        ASSERT_EQ(painter.texts.size(), 1u);
        EXPECT_EQ(painter.texts[0].text, kNotice);
        EXPECT_EQ(painter.texts[0].rect, c.banner);
        EXPECT_DOUBLE_EQ(painter.texts[0].pixelSize, c.textSize);
        EXPECT_EQ(painter.texts[0].color, Color::white(0.95));
    }
    // Above the paused look, under the grips: it takes no clicks.
    const auto& views = canvas().subviews();
    const auto at = [&](const std::shared_ptr<View>& v) {
        return std::find(views.begin(), views.end(), v) - views.begin();
    };
    EXPECT_EQ(at(canvas().inputNotice), at(canvas().pausedBadge) + 1);
    EXPECT_LT(at(canvas().inputNotice), at(canvas().moveGrip));
    EXPECT_LT(at(canvas().inputNotice), at(canvas().resizeGrip));

    ScopedLanguage english("en");
    RecordingPainter painter;
    notice.draw(painter, notice.bounds());
    ASSERT_EQ(painter.texts.size(), 1u);
    EXPECT_EQ(painter.texts[0].text, "Restart this program once to use it from the copy");
}

}  // namespace loftwing::test
