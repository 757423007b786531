#include "SimFixture.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "loftwing/pins/PinnedWindowTracker.h"

#include <algorithm>

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {
struct Tracker : SimFixture {
    RecordingOverlayFactory overlays;
    std::shared_ptr<PinnedWindowTracker> tracker = PinnedWindowTracker::create(rt, overlays);
    int changes = 0;
    ProcessID editor = 601, browser = 602;
    WindowID doc = 0, page = 0, page2 = 0;

    void SetUp() override {
        tracker->onChange = [this] { ++changes; };
        desktop.addApp(editor, "TextEdit");
        desktop.addApp(browser, "Safari");
        doc = desktop.addWindow(editor, "Notes", Rect(0, 0, 500, 400)).number;
        page = desktop.addWindow(browser, "Page", Rect(600, 0, 500, 400)).number;
        page2 = desktop.addWindow(browser, "Page 2", Rect(600, 500, 500, 400)).number;
        desktop.focusWindow(doc);
        env.advanceBy(0);
    }
    ForeignWindow fw(WindowID w) {
        auto* win = desktop.window(w);
        return ForeignWindow{w, win->pid, win->pid == editor ? "TextEdit" : "Safari", win->name.value_or("")};
    }
    // Every pinned number has exactly one copy and there are no others.
    void expectInvariant() {
        ASSERT_EQ(tracker->overlays().size(), tracker->pinnedWindows().size());
        for (const auto& p : tracker->pinnedWindows()) EXPECT_TRUE(tracker->overlays().count(p.windowID));
    }
    bool inFront(WindowID w) { return overlays.latestFor(w)->inFront; }
    // Another window of the same application comes to the front: no
    // activation is posted, the 0.35 s timer notices on its own.
    void frontAnotherOfTheEditors(WindowID other) {
        desktop.raiseWindow(other);
        desktop.app(editor)->focusedWindow = other;
    }
    // The copy comes to the front that much later, not a millisecond before.
    void expectInFrontAfter(WindowID w, double seconds) {
        env.advanceBy(seconds - 0.001);
        EXPECT_FALSE(inFront(w));
        env.advanceBy(0.002);
        EXPECT_TRUE(inFront(w));
    }
};
}  // namespace

TEST_F(Tracker, PinWhileFrontmostShowsTheCopyOnlyAfterTurningAway) {
    tracker->pin(fw(doc));
    EXPECT_EQ(changes, 1);
    env.advanceBy(0.15);  // the reconciliation after the pin: still frontmost
    EXPECT_FALSE(overlays.latestFor(doc)->everShown);
    EXPECT_EQ(overlays.latestFor(doc)->behindCalls, 1);

    // Turning to another application: shown 0.12 s later, before the 0.35 s timer.
    env.advanceBy(0.05);  // t = 0.20; the timer is due at 0.35
    desktop.focusWindow(page);
    env.advanceBy(0.119);
    EXPECT_FALSE(inFront(doc));
    env.advanceBy(0.002);
    EXPECT_TRUE(inFront(doc));
    expectInvariant();
}

TEST_F(Tracker, TimerAloneShowsTheCopyWithinOneInterval) {
    const WindowID other = desktop.addWindow(editor, "Other note", Rect(0, 500, 300, 300)).number;
    tracker->pin(fw(doc));
    env.advanceBy(0.2);
    frontAnotherOfTheEditors(other);
    expectInFrontAfter(doc, 0.15);
}

TEST_F(Tracker, RealWindowInFrontSendsOnlyItsCopyBehind) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    desktop.focusWindow(page2);
    env.advanceBy(0.4);
    EXPECT_TRUE(inFront(doc));
    EXPECT_TRUE(inFront(page));
    desktop.focusWindow(page);
    env.advanceBy(0.35);
    EXPECT_FALSE(inFront(page));
    EXPECT_TRUE(inFront(doc));
}

TEST_F(Tracker, NoForeignWindowBringsEveryCopyToTheFront) {
    tracker->pin(fw(doc));
    desktop.activateApp(desktop.selfPID);  // ours, without a window of ours (the status item's menu, say)
    env.advanceBy(0.35);
    EXPECT_TRUE(inFront(doc));
}

TEST_F(Tracker, OurOwnActiveWindowHasEveryCopyOverItBehindItUntilItClosesOrLosesTheFocus) {
    const WindowID far = desktop.addWindow(browser, "Far", Rect(1000, 800, 200, 150)).number;
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    tracker->pin(fw(far));
    desktop.focusWindow(page2);  // no real window in front: every copy shows
    env.advanceBy(0.35);
    ASSERT_TRUE(inFront(doc));
    ASSERT_TRUE(inFront(page));
    ASSERT_TRUE(inFront(far));

    // Our settings window comes up over both and takes the focus: both
    // copies step behind at the reconciliation after the activation, not at
    // the timer; the copy elsewhere on the screen stays in front.
    const WindowID settings =
        desktop.addWindow(desktop.selfPID, "Loftwing \u2014 Impostazioni", Rect(300, 200, 460, 600)).number;
    env.advanceBy(0.1);  // t = 0.45; the timer is due at 0.70
    desktop.focusWindow(settings);
    env.advanceBy(0.121);
    EXPECT_FALSE(inFront(doc));
    EXPECT_FALSE(inFront(page));
    // And they stay behind at every reconciliation while it is active.
    env.advanceBy(1.0);
    EXPECT_FALSE(inFront(doc));
    EXPECT_FALSE(inFront(page));
    EXPECT_TRUE(inFront(far));
    EXPECT_EQ(overlays.latestFor(far)->behindCalls, 0);

    // Another window takes the focus: the copies come back in front, except
    // the one whose real window is now in front.
    desktop.focusWindow(page);
    env.advanceBy(0.121);
    EXPECT_TRUE(inFront(doc));
    EXPECT_FALSE(inFront(page));

    // Active again, then closed: nothing of ours is in front any more, and
    // the next reconciliation brings the copies back.
    desktop.focusWindow(settings);
    env.advanceBy(0.121);
    EXPECT_FALSE(inFront(doc));
    desktop.closeWindow(settings);
    desktop.clearFrontmost();
    env.advanceBy(0.35);
    EXPECT_TRUE(inFront(doc));
    EXPECT_TRUE(inFront(page));
}

TEST_F(Tracker, EachReconciliationAsksTheFrontmostApplicationOnceAndReadsOnlyThePinnedOwnersWindows) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    env.advanceBy(0.35);
    struct Case {
        const char* front;
        bool oursInFront;
    } cases[] = {{"another application's window", false}, {"our settings window", true}};
    for (const auto& c : cases) {
        if (c.oursInFront)
            desktop.focusWindow(desktop.addWindow(desktop.selfPID, "Impostazioni", Rect(0, 0, 400, 300)).number);
        else desktop.focusWindow(page2);
        env.advanceBy(0.35);  // the activation's reconciliation is over; the next tick alone
        const int frontmost = desktop.frontmostQueries, whole = desktop.wholeWindowListQueries;
        tracker->reconcilePinnedWindowOrder();
        EXPECT_EQ(desktop.frontmostQueries - frontmost, 1) << c.front;
        EXPECT_EQ(desktop.wholeWindowListQueries - whole, 0) << c.front;
        EXPECT_EQ(inFront(doc), !c.oursInFront) << c.front;  // the settings window lies over the copy of doc
    }
}

TEST_F(Tracker, OurOwnActivationTriggersNoExtraReconciliation) {
    tracker->pin(fw(doc));
    env.advanceBy(0.2);
    const int before = overlays.latestFor(doc)->frontCalls + overlays.latestFor(doc)->behindCalls;
    desktop.activateApp(desktop.selfPID);
    env.advanceBy(0.13);  // t = 0.33: no reconciliation from the activation
    EXPECT_EQ(overlays.latestFor(doc)->frontCalls + overlays.latestFor(doc)->behindCalls, before);
    env.advanceBy(0.02);  // the timer at 0.35 still runs
    EXPECT_EQ(overlays.latestFor(doc)->frontCalls, 1);
}

TEST_F(Tracker, PinTwiceAndUnpinUnknownChangeNothing) {
    tracker->pin(fw(doc));
    tracker->pin(fw(doc));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(overlays.made.size(), 1u);
    tracker->unpin(12345);
    EXPECT_EQ(changes, 1);
    tracker->unpin(doc);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(overlays.latestFor(doc)->hideCount, 1);
    tracker->unpinAll();  // nothing pinned still calls back
    EXPECT_EQ(changes, 3);
    expectInvariant();
}

TEST_F(Tracker, ClosedWindowIsDroppedWithinTwoSecondsWithOneChange) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    changes = 0;
    env.advanceBy(0.5);
    desktop.closeWindow(doc);
    env.advanceBy(1.49);  // the prune runs at t = 2.0
    EXPECT_TRUE(tracker->isPinned(doc));
    env.advanceBy(0.02);
    EXPECT_FALSE(tracker->isPinned(doc));
    EXPECT_TRUE(tracker->isPinned(page));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(overlays.latestFor(doc)->hideCount, 1);
    expectInvariant();
}

TEST_F(Tracker, MinimisedHiddenOrOtherSpaceWindowsStayPinned) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    tracker->pin(fw(page2));
    desktop.window(doc)->minimised = true;
    desktop.window(page)->hidden = true;
    desktop.window(page2)->otherSpace = true;
    env.advanceBy(4.1);
    EXPECT_EQ(tracker->pinnedWindows().size(), 3u);
}

TEST_F(Tracker, UnreadableWindowListDropsEveryPinnedWindowAtThePrune) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    changes = 0;
    desktop.windowListFailure = SimDesktop::WindowListFailure::Unreadable;
    env.advanceBy(2.0);
    EXPECT_TRUE(tracker->pinnedWindows().empty());
    EXPECT_EQ(changes, 1);
    expectInvariant();
}

TEST_F(Tracker, QuittingAnApplicationDropsAllItsWindowsWithOneChange) {
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    tracker->pin(fw(page2));
    changes = 0;
    desktop.terminateApp(browser);
    env.advanceBy(0);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(tracker->pinnedWindows().size(), 1u);
    EXPECT_EQ(tracker->pinnedWindows()[0].windowID, doc);
    EXPECT_EQ(overlays.latestFor(page)->hideCount, 1);
    EXPECT_EQ(overlays.latestFor(page2)->hideCount, 1);
    desktop.addApp(999, "Unrelated");
    desktop.terminateApp(999);
    env.advanceBy(0);
    EXPECT_EQ(changes, 1);  // nothing of ours: no callback
    expectInvariant();
}

TEST_F(Tracker, PinLogsTheOverlayLine) {
    tracker->pin(fw(doc));
    auto lines = env.logMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "pin: overlay created for wid=" + std::to_string(doc));
}

TEST_F(Tracker, NothingPinnedLeavesTheLoopNothingToWakeForAndThePhaseIsKept) {
    const std::size_t idle = env.loop.pendingCount();
    tracker->pin(fw(doc));
    env.advanceBy(0.5);
    EXPECT_GT(env.loop.pendingCount(), idle);
    tracker->unpin(doc);
    env.advanceBy(2.0);  // t = 2.5; what the loop held for the timers lapses
    EXPECT_EQ(env.loop.pendingCount(), idle);

    // Pinned again at t = 2.5: the 0.35 s timer still fires at 2.8, a whole
    // number of intervals from the tracker's start, not at 2.85.
    const WindowID other = desktop.addWindow(editor, "Other note", Rect(0, 500, 300, 300)).number;
    tracker->pin(fw(doc));
    env.advanceBy(0.2);  // the reconciliation after the pin: still frontmost
    frontAnotherOfTheEditors(other);
    expectInFrontAfter(doc, 0.1);
}

TEST_F(Tracker, TimersAndObserversStopWithTheTracker) {
    tracker->pin(fw(doc));
    auto copy = overlays.latestFor(doc);
    tracker.reset();
    desktop.focusWindow(page);
    env.advanceBy(5);
    EXPECT_FALSE(copy->everShown);
    EXPECT_EQ(desktop.notificationCenter().observerCount(WorkspaceNotification::DidActivateApplication), 0u);
}

TEST(PinnedWindowLabel, CutsLongTitlesByUserPerceivedCharacters) {
    auto label = [](std::string title) { return PinnedWindow{1, 2, "Safari", std::move(title)}.displayLabel(); };
    EXPECT_EQ(label(""), "Safari");
    const std::string forty(40, 'a');
    EXPECT_EQ(label(forty), "Safari \u2014 " + forty);
    EXPECT_EQ(label(forty + "b"), "Safari \u2014 " + forty + "\u2026");
    // 41 family emoji (each one cluster of several code points) and combining accents.
    std::string family;
    for (int i = 0; i < 41; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string first40;
    for (int i = 0; i < 40; ++i) first40 += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(label(family), "Safari \u2014 " + first40 + "\u2026");
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "e\u0301";
    EXPECT_EQ(label(accents), "Safari \u2014 " + accents);
}

// The user's unpins are told apart from windows that went and from the
// program's end; a copy's own request unpins it.
TEST_F(Tracker, UnpinsByTheUserAreToldAndACopyCanAskForOne) {
    std::vector<std::vector<WindowID>> told;
    tracker->onUnpinned = [&](const std::vector<PinnedWindow>& unpinned) {
        std::vector<WindowID> ids(unpinned.size());
        std::transform(unpinned.begin(), unpinned.end(), ids.begin(), [](const PinnedWindow& p) { return p.windowID; });
        told.push_back(ids);
    };
    tracker->pin(fw(doc));
    tracker->pin(fw(page));
    tracker->pin(fw(page2));
    // The copy's own menu: its handler unpins it.
    auto copy = overlays.latestFor(page);
    ASSERT_TRUE(copy->onUnpinRequested);
    copy->onUnpinRequested();
    EXPECT_FALSE(tracker->isPinned(page));
    expectInvariant();
    EXPECT_EQ(told, (std::vector<std::vector<WindowID>>{{page}}));

    // A window that closed is no unpin.
    desktop.closeWindow(page2);
    env.advanceBy(PinnedWindowTracker::pollInterval);
    EXPECT_FALSE(tracker->isPinned(page2));
    EXPECT_EQ(told.size(), 1u);

    tracker->pin(fw(page));
    tracker->unpinAll(false);  // the program ends
    EXPECT_TRUE(tracker->pinnedWindows().empty());
    EXPECT_EQ(told.size(), 1u);
    tracker->pin(fw(page));
    tracker->pin(fw(doc));
    tracker->unpinAll();
    EXPECT_EQ(told, (std::vector<std::vector<WindowID>>{{page}, {page, doc}}));
    // A request of a copy whose tracker has gone does nothing.
    auto orphan = overlays.latestFor(doc);
    tracker.reset();
    env.advanceBy(1);
    orphan->onUnpinRequested();
}
