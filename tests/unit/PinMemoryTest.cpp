// The pins that survive a restart, on the simulated desktop: what is
// remembered and when it is written, what forgets it, and how a restarted
// program pins the windows again as they were.
#include "TempDir.h"
#include "backends/sim/SimEnvironment.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/pins/PinMemory.h"
#include "loftwing/pins/WindowDetector.h"

#include <gtest/gtest.h>

#include <memory>

using namespace loftwing;

namespace {

// One program run: its delegate and copies, on a desktop that outlives it.
struct ProgramRun {
    RecordingOverlayFactory overlays;
    std::vector<std::string> journal;
    RecordingShellParts shell{journal};
    std::shared_ptr<AppDelegate> app;

    explicit ProgramRun(SimEnvironment& env)
        : overlays(env.defaultCenter), app(AppDelegate::create(env.runtime, overlays, shell)) {
        app->applicationDidFinishLaunching();
        env.advanceBy(0);
    }
};

struct Remembered : ::testing::Test {
    test::TempDir home;
    SimEnvironment env{home.path()};
    SimDesktop& desktop = env.desktop;
    ProcessID editor = 801, terminal = 802;
    WindowID notes = 0, draft = 0, shell = 0;
    std::unique_ptr<ProgramRun> run;

    Remembered() {
        desktop.addApp(editor, "TextEdit");
        desktop.addApp(terminal, "Terminal");
        notes = desktop.addWindow(editor, "Notes", Rect(0, 0, 500, 400)).number;
        draft = desktop.addWindow(editor, "Draft", Rect(600, 0, 500, 400)).number;
        shell = desktop.addWindow(terminal, "bash", Rect(0, 500, 500, 300)).number;
    }
    ~Remembered() override { end(); }
    void start() {
        run = std::make_unique<ProgramRun>(env);
        env.advanceBy(0);
    }
    // The program ends as "Esci da Loftwing" ends it.
    void end() {
        if (!run) return;
        run->app->statusMenu().quit();
        run->app->applicationWillTerminate();
        run.reset();
        env.advanceBy(1);
    }
    void pin(WindowID w) {
        desktop.focusWindow(w);
        run->app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(env.runtime));
        env.advanceBy(0);
    }
    std::shared_ptr<RecordingOverlay> copy(WindowID w) { return run->overlays.latestFor(w); }
    std::vector<PinMemory::Entry> stored() { return PinMemory::read(env.defaults.objectForKey(PinMemory::storeKey)); }
    std::vector<std::string> storedTitles() {
        std::vector<std::string> out;
        for (const auto& e : stored()) out.push_back(e.owner + "/" + e.title);
        return out;
    }
    std::vector<std::string> pinnedTitles() {
        std::vector<std::string> out;
        for (const auto& p : run->app->tracker().pinnedWindows()) out.push_back(p.ownerName + "/" + p.windowTitle);
        return out;
    }
    void rememberOn() { env.defaults.setBool(PreferenceKey::rememberPinnedWindows, true); }
};

TEST_F(Remembered, OffByDefaultNothingIsStoredOrRestored) {
    start();
    pin(notes);
    copy(notes)->options().setOpacityPercent(60);
    env.advanceBy(0);
    EXPECT_FALSE(env.defaults.objectForKey(PreferenceKey::rememberPinnedWindows));
    EXPECT_FALSE(env.defaults.objectForKey(PinMemory::storeKey));
    end();
    // A list stored by hand is not read while the setting is off.
    env.defaults.setObject(PinMemory::storeKey,
                           PinMemory::describe({PinMemory::Entry{"TextEdit", "Notes", {}, {}, 100, false, false, {}}}));
    start();
    env.advanceBy(5);
    EXPECT_TRUE(run->app->tracker().pinnedWindows().empty());
}

TEST_F(Remembered, EachPinIsRememberedWithItsCopyAndOnlyTheUsersUnpinForgetsIt) {
    rememberOn();
    start();
    pin(notes);
    pin(draft);
    pin(shell);
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Notes", "TextEdit/Draft", "Terminal/bash"}));

    copy(draft)->options().setOpacityPercent(40);
    copy(draft)->options().setClickThrough(true);
    copy(draft)->options().setKeepsProportions(true);
    copy(draft)->crop().set(Rect(10, 20, 200, 100));
    env.advanceBy(0);
    const PinMemory::Entry d = stored()[1];
    EXPECT_EQ(d.opacityPercent, 40);
    EXPECT_TRUE(d.clickThrough);
    EXPECT_TRUE(d.keepsProportions);
    EXPECT_EQ(d.crop, Rect(10, 20, 200, 100));
    EXPECT_EQ(d.placement, OverlayPlacement{});

    // The user moved and resized it: told by the copy's post.
    copy(draft)->userPlacement = {Point{30, 40}, Size{400, 300}};
    env.defaultCenter.post({Overlay::placementDidChangeNotification, Value(Dictionary{{"window", Value(draft)}})});
    env.advanceBy(0);
    EXPECT_EQ(stored()[1].placement, (OverlayPlacement{Point{30, 40}, Size{400, 300}}));

    // Unpinned by the user: forgotten. Closed: still remembered.
    run->app->tracker().unpin(notes);
    desktop.closeWindow(shell);
    env.advanceBy(PinnedWindowTracker::pollInterval);
    EXPECT_FALSE(run->app->tracker().isPinned(shell));
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Draft", "Terminal/bash"}));
    // Quitting is no unpin.
    end();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Draft", "Terminal/bash"}));
}

TEST_F(Remembered, ARestartPinsTheWindowsAgainAsTheyWere) {
    rememberOn();
    start();
    pin(notes);
    pin(draft);
    copy(draft)->options().setOpacityPercent(60);
    copy(draft)->crop().set(Rect(10, 20, 200, 100));
    copy(draft)->userPlacement = {Point{30, 40}, Size{400, 300}};
    env.defaultCenter.post({Overlay::placementDidChangeNotification, Value(Dictionary{{"window", Value(draft)}})});
    env.advanceBy(0);
    end();

    const int writes = env.defaults.writes[PinMemory::storeKey];
    start();
    EXPECT_EQ(pinnedTitles(), (std::vector<std::string>{"TextEdit/Notes", "TextEdit/Draft"}));
    // Pinned again as remembered: the list is the same, so it is not written.
    EXPECT_EQ(env.defaults.writes[PinMemory::storeKey], writes);
    const auto again = copy(draft);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->options().opacityPercent(), 60);
    EXPECT_FALSE(again->options().clickThrough());
    EXPECT_EQ(again->crop().region(), Rect(10, 20, 200, 100));
    EXPECT_EQ(again->userPlacement, (OverlayPlacement{Point{30, 40}, Size{400, 300}}));
    EXPECT_EQ(copy(notes)->userPlacement, OverlayPlacement{});
    // Pinned again, they are remembered as before.
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Notes", "TextEdit/Draft"}));

    // Unpinned now: not there after the next restart.
    run->app->tracker().unpin(notes);
    end();
    start();
    EXPECT_EQ(pinnedTitles(), (std::vector<std::string>{"TextEdit/Draft"}));
}

TEST_F(Remembered, AWindowIsPinnedAgainWhenItAppearsWithinAMinute) {
    rememberOn();
    start();
    pin(notes);
    pin(shell);
    end();
    desktop.closeWindow(notes);
    desktop.closeWindow(draft);
    desktop.closeWindow(shell);

    int before = 0;
    start();
    EXPECT_TRUE(run->app->tracker().pinnedWindows().empty());
    env.advanceBy(20);
    // The program's window comes back with another number, and a new title:
    // the editor's only window is the one.
    desktop.addWindow(editor, "Notes (recovered)", Rect(0, 0, 500, 400));
    env.advanceBy(PinMemory::lookInterval);
    EXPECT_EQ(pinnedTitles(), (std::vector<std::string>{"TextEdit/Notes (recovered)"}));
    before = static_cast<int>(stored().size());
    EXPECT_EQ(before, 2);  // the terminal's is still waiting
    // The terminal's comes too late: forgotten after the minute.
    env.advanceBy(PinMemory::restoreSeconds - 20);
    desktop.addWindow(terminal, "bash", Rect(0, 500, 500, 300));
    env.advanceBy(5);
    EXPECT_EQ(pinnedTitles(), (std::vector<std::string>{"TextEdit/Notes (recovered)"}));
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Notes (recovered)"}));
}

TEST_F(Remembered, TheListIsWrittenOnlyWhenItChanges) {
    rememberOn();
    start();
    const auto writes = [&] { return env.defaults.writes[PinMemory::storeKey]; };
    EXPECT_EQ(writes(), 0);  // nothing remembered, nothing pinned: nothing to write
    pin(notes);
    EXPECT_EQ(writes(), 1);
    // A change that changes nothing, a save with nothing new, another key: no write.
    copy(notes)->options().setOpacityPercent(100);
    run->app->pinMemory().save();
    env.defaults.setObject("unrelated", Value(1));
    run->app->tracker().reconcilePinnedWindowOrder();
    env.advanceBy(5);
    EXPECT_EQ(writes(), 1);
    copy(notes)->options().setOpacityPercent(80);
    env.advanceBy(0);
    EXPECT_EQ(writes(), 2);
    // The program ends with the list as it was: nothing to write.
    end();
    EXPECT_EQ(writes(), 2);
}

TEST_F(Remembered, TurningTheSettingOffForgetsAndOnRemembersWhatIsPinned) {
    start();
    pin(notes);
    EXPECT_FALSE(env.defaults.objectForKey(PinMemory::storeKey));
    rememberOn();
    run->app->pinMemory().settingChanged();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"TextEdit/Notes"}));
    env.defaults.setBool(PreferenceKey::rememberPinnedWindows, false);
    run->app->pinMemory().settingChanged();
    EXPECT_FALSE(env.defaults.objectForKey(PinMemory::storeKey));
    end();
    rememberOn();
    start();
    EXPECT_TRUE(run->app->tracker().pinnedWindows().empty());
}

TEST(PinMemoryMatch, TheSameProgramAndTitleElseTheProgramsOnlyWindow) {
    const PinMemory::Entry notes{"TextEdit", "Notes", {}, {}, 100, false, false, {}};
    const ForeignWindow a{1, 10, "TextEdit", "Draft"}, b{2, 10, "TextEdit", "Notes"}, c{3, 11, "Terminal", "Notes"};
    EXPECT_EQ(PinMemory::match(notes, {a, c, b})->windowID, 2u);
    EXPECT_EQ(PinMemory::match(notes, {a, c})->windowID, 1u);  // the editor's only window
    const ForeignWindow a2{4, 10, "TextEdit", "Other"};
    EXPECT_FALSE(PinMemory::match(notes, {a, a2, c}));  // two of the editor's, neither named so
    EXPECT_FALSE(PinMemory::match(notes, {c}));
    EXPECT_FALSE(PinMemory::match(notes, {}));
}

// What an older or hand-edited file holds: the rest is kept, the nonsense left out.
TEST(PinMemoryRead, StoredValuesOfAnyShape) {
    EXPECT_TRUE(PinMemory::read(std::nullopt).empty());
    EXPECT_TRUE(PinMemory::read(Value("text")).empty());
    EXPECT_TRUE(PinMemory::read(Value(Dictionary{})).empty());
    const Value list(Array{
        Value(1),
        Value(Dictionary{{"title", Value("no owner")}}),
        Value(Dictionary{{"owner", Value("")}}),
        Value(Dictionary{{"owner", Value("A")}}),
        Value(Dictionary{{"owner", Value("B")},
                         {"title", Value(7)},
                         {"opacity", Value(5)},
                         {"clickThrough", Value("yes")},
                         {"x", Value(3)},
                         {"width", Value(-4)},
                         {"height", Value(10)},
                         {"crop", Value("x")},
                         {"future", Value(true)}}),
        Value(Dictionary{{"owner", Value("C")},
                         {"title", Value("t")},
                         {"opacity", Value(80.0)},
                         {"clickThrough", Value(true)},
                         {"keepsProportions", Value(true)},
                         {"x", Value(-30)},
                         {"y", Value(40)},
                         {"width", Value(400)},
                         {"height", Value(300.5)},
                         {"crop", Value(OverlayCrop::describe(Rect(1, 2, 30, 40)))}}),
    });
    const auto entries = PinMemory::read(list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (PinMemory::Entry{"A", "", {}, {}, 100, false, false, {}}));
    EXPECT_EQ(entries[1], (PinMemory::Entry{"B", "", {}, {}, 100, false, false, {}}));
    const PinMemory::Entry full{"C", "t", {Point{-30, 40}, Size{400, 300.5}}, Rect(1, 2, 30, 40), 80, true, true, {}};
    EXPECT_EQ(entries[2], full);
    // The round trip.
    EXPECT_EQ(PinMemory::read(PinMemory::describe(entries)), entries);
}

}  // namespace
