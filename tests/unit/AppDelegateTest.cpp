#include "SimFixture.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "kestrin/shortcut/KestrinHotkeyRegistry.h"
#include "loftwing/app/AppDelegate.h"

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

// Records each shell step, and the status item's creation, together with
// what launch had done by then.
struct SnapshotShell : AppShellParts {
    SimEnvironment& env;
    std::vector<std::string> journal;
    explicit SnapshotShell(SimEnvironment& e) : env(e) {
        env.statusBar.onCreate = [this] { journal.push_back("statusItem[" + state() + "]"); };
    }
    std::string state() {
        std::string s;
        s += env.desktop.activationPolicy ? "policy," : "";
        s += env.defaults.objectForKey(KestrinHotkeyRegistry::defaultsKey) ? "published," : "";
        s += env.defaults.boolForKey("didMigratePillColorV2") ? "migrated," : "";
        s += env.runtime.hotkeyTap.eventTap ? "tap," : "";
        return s;
    }
    void installApplicationMenu() override { journal.push_back("menu[" + state() + "]"); }
    void showSettingsWindow() override { journal.push_back("settings"); }
    void showAboutWindow() override { journal.push_back("about"); }
};

struct Delegate : SimFixture {
    RecordingOverlayFactory overlays;
    SnapshotShell shell{env};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(rt, overlays, shell);
    ProcessID editor = 801, browser = 802;
    WindowID notes = 0, page = 0, page2 = 0;

    void SetUp() override {
        desktop.addApp(editor, "TextEdit");
        desktop.addApp(browser, "Safari");
        notes = desktop.addWindow(editor, "Notes", Rect(0, 0, 500, 400)).number;
        page = desktop.addWindow(browser, "", Rect(600, 0, 500, 400)).number;
        page2 = desktop.addWindow(browser, "Second", Rect(600, 500, 500, 400)).number;
    }
    void launch() {
        app->applicationDidFinishLaunching();
        env.advanceBy(0);
    }
    std::vector<std::string> log() { return env.logMessages(); }
};

}  // namespace

TEST_F(Delegate, LaunchRunsItsStepsInOrder) {
    env.defaults.setObject("menuBarPillColor", Value("blue"));
    launch();
    EXPECT_EQ(shell.journal, (std::vector<std::string>{"menu[]", "statusItem[policy,published,migrated,]"}));
    EXPECT_EQ(desktop.activationPolicy, ActivationPolicy::Accessory);
    EXPECT_FALSE(env.defaults.objectForKey("menuBarPillColor"));
    EXPECT_TRUE(rt.hotkeyTap.eventTap);

    // The three observers: screen changes, pinned-set changes and visibility.
    SimStatusItem* item = env.statusBar.shown();
    ASSERT_TRUE(item);
    const int updates = item->imageUpdates;
    env.defaultCenter.post({ApplicationNotification::DidChangeScreenParameters, std::nullopt});
    env.advanceBy(0);
    app->tracker().unpinAll();
    EXPECT_EQ(item->imageUpdates, updates + 2);
    env.defaults.setBool("KestrinStatusItemVisibility.Hidden.io.github.loftwing.Loftwing", true);
    env.defaultCenter.post({"kestrinsoft.KestrinKit.StatusItemVisibilityDidChange", std::nullopt});
    env.advanceBy(0);
    EXPECT_TRUE(item->removed);
}

TEST_F(Delegate, ADelegateThatGoesTakesItsObserversWithIt) {
    launch();
    auto observers = [&] {
        return std::vector<std::size_t>{
            env.defaultCenter.observerCount("kestrinsoft.KestrinKit.StatusItemVisibilityDidChange"),
            env.defaultCenter.observerCount(ApplicationNotification::DidChangeScreenParameters),
            desktop.notificationCenter().observerCount(WorkspaceNotification::DidActivateApplication),
        };
    };
    EXPECT_EQ(observers(), (std::vector<std::size_t>{1, 1, 2}));  // activations: the delegate's and the tracker's
    app.reset();
    EXPECT_EQ(observers(), (std::vector<std::size_t>{0, 0, 0}));
}

TEST_F(Delegate, AccessibilityPromptIsShownAtMostOnce) {
    struct Case {
        bool trusted;
        std::optional<bool> flagBefore;
        int prompts;
        std::optional<bool> flagAfter;
    } cases[] = {
        {true, std::nullopt, 0, std::nullopt},
        {true, false, 0, false},
        {false, true, 0, true},
        {false, std::nullopt, 1, true},
    };
    for (const auto& c : cases) {
        test::TempDir h;
        SimEnvironment e(h.path());
        RecordingOverlayFactory o;
        std::vector<std::string> j;
        RecordingShellParts s(j);
        e.desktop.trusted = c.trusted;
        if (c.flagBefore) e.defaults.setBool("didPromptForAccessibilityStableIdentity", *c.flagBefore);
        auto d = AppDelegate::create(e.runtime, o, s);
        d->applicationDidFinishLaunching();
        EXPECT_EQ(e.desktop.trustPrompts, c.prompts);
        auto flag = e.defaults.objectForKey("didPromptForAccessibilityStableIdentity");
        EXPECT_EQ(flag ? flag->boolValue() : std::nullopt, c.flagAfter);
        // A second launch, still untrusted, never prompts again.
        auto again = AppDelegate::create(e.runtime, o, s);
        again->applicationDidFinishLaunching();
        EXPECT_EQ(e.desktop.trustPrompts, c.prompts);
    }
}

TEST_F(Delegate, PermissionChecksRunOnlyWhenLogging) {
    env.defaults.setBool("debugLogging", false);
    launch();
    EXPECT_EQ(desktop.preflightCalls, 0);
}

TEST_F(Delegate, PinCommandRules) {
    launch();
    // Rule 5: pin the frontmost foreign window.
    desktop.focusWindow(notes);
    app->togglePinFrontmostWindow();
    EXPECT_TRUE(app->tracker().isPinned(notes));
    // Rule 3: exactly one pinned and another window in front: release it, pin nothing.
    desktop.focusWindow(page2);
    app->togglePinFrontmostWindow();
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    // Two or more pinned: an unpinned foreign window is pinned as well.
    app->togglePinFrontmostWindow();  // pins page2 (rule 5)
    desktop.focusWindow(notes);
    app->togglePinFrontmostWindow();  // one pinned, other in front: rule 3 releases page2
    app->togglePinFrontmostWindow();  // pins notes
    desktop.focusWindow(page2);
    app->tracker().pin(ForeignWindow{page2, browser, "Safari", "Second"});
    desktop.focusWindow(page);
    app->togglePinFrontmostWindow();  // two pinned: page joins them
    EXPECT_EQ(app->tracker().pinnedWindows().size(), 3u);
    // Rule 2: the pinned window itself in front; its empty title gives the owner name.
    app->togglePinFrontmostWindow();
    EXPECT_FALSE(app->tracker().isPinned(page));
    // Rule 4: nothing foreign in front.
    app->tracker().unpinAll();
    desktop.activateApp(desktop.selfPID);
    app->togglePinFrontmostWindow();

    const std::string n = std::to_string(notes), p = std::to_string(page), s = std::to_string(page2);
    std::vector<std::string> pinLines;
    for (const auto& l : log())
        if (l.starts_with("togglePin:")) pinLines.push_back(l);
    EXPECT_EQ(pinLines, (std::vector<std::string>{
                            "togglePin: Pinned 'Notes' (wid=" + n + ")",
                            "togglePin: Unpinned 'TextEdit \u2014 Notes' (wid=" + n + ")",
                            "togglePin: Pinned 'Second' (wid=" + s + ")",
                            "togglePin: Unpinned 'Safari \u2014 Second' (wid=" + s + ")",
                            "togglePin: Pinned 'Notes' (wid=" + n + ")",
                            "togglePin: Pinned 'Safari' (wid=" + p + ")",
                            "togglePin: Unpinned 'Safari' (wid=" + p + ")",
                            "togglePin: No foreign window found",
                        }));
}

TEST_F(Delegate, RemembersTheLastForeignWindowShortlyAfterAnActivation) {
    launch();
    desktop.focusWindow(notes);
    env.advanceBy(0.09);
    EXPECT_FALSE(app->lastForeignWindow());
    env.advanceBy(0.02);
    ASSERT_TRUE(app->lastForeignWindow());
    EXPECT_EQ(app->lastForeignWindow()->windowID, notes);
    // Our own activation changes nothing; neither does one that finds no window.
    desktop.activateApp(desktop.selfPID);
    env.advanceBy(0.2);
    desktop.addApp(950, "Windowless");
    desktop.activateApp(950);
    env.advanceBy(0.2);
    EXPECT_EQ(app->lastForeignWindow()->windowID, notes);
}

TEST_F(Delegate, ShutdownHidesEveryCopyAndStopsTheShortcut) {
    launch();
    desktop.focusWindow(notes);
    app->togglePinFrontmostWindow();
    desktop.focusWindow(page);
    env.advanceBy(0.2);
    ASSERT_TRUE(overlays.latestFor(notes)->inFront);
    app->applicationWillTerminate();
    EXPECT_EQ(overlays.latestFor(notes)->hideCount, 1);
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    EXPECT_FALSE(rt.hotkeyTap.eventTap->isEnabled());
    desktop.focusWindow(page2);
    env.advanceBy(0.2);
    EXPECT_EQ(app->lastForeignWindow()->windowID, page);  // the observer is gone
}

TEST_F(Delegate, ReopenShowsTheMenuBarIcon) {
    launch();
    env.defaults.setBool("KestrinStatusItemVisibility.Hidden.io.github.loftwing.Loftwing", true);
    app->applyStatusItemVisibility();
    ASSERT_FALSE(env.statusBar.shown());
    EXPECT_TRUE(app->applicationShouldHandleReopen(false));
    env.advanceBy(0);
    EXPECT_FALSE(env.defaults.objectForKey("KestrinStatusItemVisibility.Hidden.io.github.loftwing.Loftwing")
                     ->boolValue()
                     .value());
    ASSERT_TRUE(env.statusBar.shown());
    EXPECT_EQ(env.statusBar.created.size(), 2u);
}

// The whole launch on the simulated desktop, then a pin through the shortcut,
// checked line by line in the debug log file.
TEST_F(Delegate, ScenarioLaunchAndPinThroughTheShortcut) {
    desktop.trusted = false;
    env.taps.permitted = false;
    launch();
    desktop.focusWindow(notes);
    env.advanceBy(1.0);
    desktop.trusted = true;  // the user grants the permission
    env.taps.permitted = true;
    env.advanceBy(1.0);                                    // the retry at t = 2.0 creates the tap
    EXPECT_FALSE(env.taps.press(35, 0x140000 | 0x10000));  // with Caps Lock: swallowed
    env.advanceBy(0);
    EXPECT_TRUE(env.taps.press(35, 0x160000));  // with Shift as well: passes
    env.advanceBy(0);

    const std::string n = std::to_string(notes);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Accessibility trusted: false",
                         "PostEvent access: true  ListenEvent access: true",
                         "tryCreateEventTap: CGEvent.tapCreate failed (trusted=false)",
                         "registerHotkey: waiting for Accessibility permission\u2026",
                         "Launched successfully",
                         "registerHotkey: permission granted, retrying tap\u2026",
                         "tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=35",
                         "pin: overlay created for wid=" + n,
                         "togglePin: Pinned 'Notes' (wid=" + n + ")",
                     }));
    EXPECT_EQ(desktop.trustPrompts, 1);
    EXPECT_FALSE(app->permissionTimer());
}

TEST_F(Delegate, LegacyPillColourIsRemovedOnlyOnce) {
    env.defaults.setObject("menuBarPillColor", Value(Data{1, 2, 3}));
    app->migrateLegacyPillColorKey();
    EXPECT_FALSE(env.defaults.objectForKey("menuBarPillColor"));
    EXPECT_TRUE(env.defaults.boolForKey("didMigratePillColorV2"));
    env.defaults.setObject("menuBarPillColor", Value("written later"));
    app->migrateLegacyPillColorKey();
    EXPECT_EQ(*env.defaults.objectForKey("menuBarPillColor"), Value("written later"));
}
