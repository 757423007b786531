#include "SimFixture.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "kestrin/shortcut/KestrinHotkeyRegistry.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/HotkeyTapCallback.h"

#include <set>

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

using namespace ModifierFlag;

std::string text(const Value& v) {
    const Data* d = v.dataValue();
    return d ? std::string(d->begin(), d->end()) : "<not data>";
}

struct Shortcut : SimFixture {
    std::vector<std::string> journal;
    RecordingOverlayFactory overlays;
    RecordingShellParts shell{journal};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(rt, overlays, shell);
    ProcessID editor = 801;
    WindowID notes = 0;

    void SetUp() override {
        desktop.addApp(editor, "TextEdit");
        notes = desktop.addWindow(editor, "Notes", Rect(0, 0, 500, 400)).number;
        desktop.focusWindow(notes);
        env.advanceBy(0);
    }
    SimEventTapService::Tap& tap() { return *env.taps.taps.at(0); }
    std::string published() {
        auto v = env.defaults.objectForKey(KestrinHotkeyRegistry::defaultsKey);
        return v ? text(*v) : "<absent>";
    }
    // Presses a key; true when the frontmost application received it.
    bool press(std::int64_t keyCode, std::uint64_t flags) {
        bool passed = env.taps.press(keyCode, flags);
        env.advanceBy(0);
        return passed;
    }
    bool pinned() { return app->tracker().isPinned(notes); }
};

// The callback alone, over live copies set by hand.
struct TapCallback : SimFixture {
    int actions = 0;
    void SetUp() override {
        rt.hotkeyTap.hotkeyAction = [this] { ++actions; };
    }
    TapDisposition deliver(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags) {
        return hotkeyTapCallback(rt, TapEvent{type, keyCode, flags});
    }
};

}  // namespace

TEST_F(TapCallback, MatchesTheKeyAndTheFourModifierBitsOnly) {
    struct Case {
        std::int64_t liveKey;
        std::uint64_t liveMods;
        std::int64_t key;
        std::uint64_t flags;
        bool swallowed;
    } cases[] = {
        // The default Control + Command + P.
        {35, Control | Command, 35, Control | Command, true},
        {35, Control | Command, 35, Control | Command | CapsLock, true},
        {35, Control | Command, 35, Control | Command | Function | NumericPad | Help | 0x1 | 0x2000, true},
        {35, Control | Command, 35, Control | Command | Shift, false},
        {35, Control | Command, 35, Control | Command | Option, false},
        {35, Control | Command, 35, Command, false},
        {35, Control | Command, 35, 0, false},
        {35, Control | Command, 34, Control | Command, false},
        // A function key alone: any held modifier of the four stops the match.
        {96, 0, 96, 0, true},
        {96, 0, 96, CapsLock | Function, true},
        {96, 0, 96, Shift, false},
        // Key code 0 with Command (Command + A) is a real shortcut.
        {0, Command, 0, Command, true},
        {0, Command, 0, 0, false},
        // The cleared shortcut matches nothing, not even A without modifiers.
        {0, 0, 0, 0, false},
        {0, 0, 0, CapsLock, false},
        {0, 0, 35, Control | Command, false},
    };
    for (const auto& c : cases) {
        rt.hotkeyTap.shortcutKeyCode = c.liveKey;
        rt.hotkeyTap.shortcutCGModifiers = c.liveMods;
        actions = 0;
        const auto d = deliver(TapEventType::KeyDown, c.key, c.flags);
        EXPECT_EQ(d, c.swallowed ? TapDisposition::Swallow : TapDisposition::PassOn)
            << c.liveKey << "/" << c.liveMods << " pressed " << c.key << "/" << c.flags;
        EXPECT_EQ(actions, 0) << "the action never runs inside the callback";
        env.advanceBy(0);
        EXPECT_EQ(actions, c.swallowed ? 1 : 0) << c.liveKey << "/" << c.liveMods << " pressed " << c.key;
    }
}

TEST_F(TapCallback, OnlyKeyDownsAreLookedAt) {
    for (std::uint32_t type : {TapEventType::Null, eventTypeNumber(EventType::LeftMouseDown), TapEventType::KeyUp,
                               TapEventType::FlagsChanged})
        EXPECT_EQ(deliver(type, 35, Control | Command), TapDisposition::PassOn) << type;
    env.advanceBy(0);
    EXPECT_EQ(actions, 0);
}

TEST_F(TapCallback, TapDisabledEventsEnableTheTapAgainAndPassOn) {
    for (std::uint32_t reason : {TapEventType::TapDisabledByTimeout, TapEventType::TapDisabledByUserInput}) {
        // Without a tap there is nothing to enable.
        rt.hotkeyTap.eventTap = nullptr;
        EXPECT_EQ(deliver(reason, 35, Control | Command), TapDisposition::PassOn);

        rt.hotkeyTap.eventTap = env.taps.createKeyDownTap([](const TapEvent&) { return TapDisposition::PassOn; },
                                                          [] { return TapShortcut{}; });
        ASSERT_FALSE(rt.hotkeyTap.eventTap->isEnabled());
        EXPECT_EQ(deliver(reason, 35, Control | Command), TapDisposition::PassOn);
        EXPECT_TRUE(rt.hotkeyTap.eventTap->isEnabled()) << reason;
    }
    env.advanceBy(0);
    EXPECT_EQ(actions, 0);
}

TEST_F(TapCallback, TheScheduledJobReadsTheActionWhenItRuns) {
    ASSERT_EQ(deliver(TapEventType::KeyDown, 35, Control | Command), TapDisposition::Swallow);
    int replaced = 0;
    rt.hotkeyTap.hotkeyAction = [&] { ++replaced; };
    env.advanceBy(0);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(replaced, 1);

    // An action emptied before the job runs: the press is still swallowed.
    ASSERT_EQ(deliver(TapEventType::KeyDown, 35, Control | Command), TapDisposition::Swallow);
    rt.hotkeyTap.hotkeyAction = nullptr;
    env.advanceBy(0);
    EXPECT_EQ(replaced, 1);
}

TEST_F(Shortcut, LoadShortcutRestoresWhatIsStored) {
    struct Case {
        std::optional<Value> storedKey, storedMods;
        std::uint16_t key;
        std::uint64_t mods;
    } cases[] = {
        {std::nullopt, std::nullopt, 35, Control | Command},  // nothing stored: the built-in default
        {Value(0), Value(0), 35, Control | Command},          // the cleared shortcut
        {Value(96), Value(0), 96, 0},                         // F5 alone
        {Value(96), std::nullopt, 96, 0},
        {Value(0), Value(Command), 0, Command},  // Command + A
        {Value(12), Value(Option | Shift), 12, Option | Shift},
        {Value(65535), Value(Control), 65535, Control},
        {Value(96.0), Value(0), 96, 0},                  // an integral double reads as its integer
        {Value("96"), Value(0), 35, Control | Command},  // text reads as 0
        // Values the program never writes keep the built-in default.
        {Value(65536), Value(Control), 35, Control | Command},
        {Value(-1), Value(Control), 35, Control | Command},
        {Value(12), Value(-5), 35, Control | Command},
    };
    for (const auto& c : cases) {
        app->setShortcutKeyCode(35);
        app->setShortcutModifiers(Control | Command);
        env.defaults.removeObjectForKey("shortcutKeyCode");
        env.defaults.removeObjectForKey("shortcutModifiers");
        if (c.storedKey) env.defaults.setObject("shortcutKeyCode", *c.storedKey);
        if (c.storedMods) env.defaults.setObject("shortcutModifiers", *c.storedMods);
        app->loadShortcut();
        EXPECT_EQ(app->shortcutKeyCode(), c.key) << c.key;
        EXPECT_EQ(app->shortcutModifiers(), c.mods) << c.key;
    }
}

TEST_F(Shortcut, ClearedStoredShortcutKeepsWhatTheDelegateHolds) {
    app->setShortcutKeyCode(12);
    app->setShortcutModifiers(Option);
    env.defaults.setInteger("shortcutKeyCode", 0);
    env.defaults.setInteger("shortcutModifiers", 0);
    app->loadShortcut();
    EXPECT_EQ(app->shortcutKeyCode(), 12);
    EXPECT_EQ(app->shortcutModifiers(), Option);
}

TEST_F(Shortcut, RegisterWithPermissionCreatesAnEnabledTapAtOnce) {
    env.defaults.setInteger("shortcutKeyCode", 96);
    env.defaults.setInteger("shortcutModifiers", 0);
    app->loadShortcut();
    app->registerHotkey();
    ASSERT_EQ(env.taps.taps.size(), 1u);
    EXPECT_EQ(rt.hotkeyTap.eventTap, env.taps.taps[0]);
    EXPECT_TRUE(tap().isEnabled());
    EXPECT_FALSE(app->permissionTimer());
    // The tap can ask what its callback matches.
    EXPECT_EQ(tap().watched(), (TapShortcut{96, 0}));
    EXPECT_TRUE(app->tryCreateEventTap());
    EXPECT_EQ(env.taps.createAttempts, 1);
    EXPECT_EQ(env.logMessages(),
              (std::vector<std::string>{"tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=96"}));

    EXPECT_FALSE(press(96, 0));
    EXPECT_TRUE(pinned());
    EXPECT_TRUE(press(96, Shift));
    EXPECT_TRUE(pinned());
}

TEST_F(Shortcut, RetriesEveryTwoSecondsUntilTheTapIsCreated) {
    desktop.trusted = false;
    env.taps.permitted = false;
    app->registerHotkey();
    ASSERT_TRUE(app->permissionTimer());
    const std::vector<std::string> waiting = {
        "tryCreateEventTap: CGEvent.tapCreate failed (trusted=false)",
        "registerHotkey: waiting for Accessibility permission\u2026",
    };
    EXPECT_EQ(env.logMessages(), waiting);

    // Untrusted ticks (2 s, 4 s) try nothing and log nothing.
    env.advanceBy(4.5);
    EXPECT_EQ(env.taps.createAttempts, 1);
    EXPECT_EQ(env.logMessages(), waiting);

    // Trusted, but creation still fails: each tick logs the retry and the failure.
    desktop.trusted = true;
    env.advanceBy(1.4);  // t = 5.9
    EXPECT_EQ(env.logMessages().size(), 2u);
    env.advanceBy(0.1);  // t = 6.0
    env.advanceBy(2.0);  // t = 8.0
    auto expected = waiting;
    for (int i = 0; i < 2; ++i) {
        expected.push_back("registerHotkey: permission granted, retrying tap\u2026");
        expected.push_back("tryCreateEventTap: CGEvent.tapCreate failed (trusted=true)");
    }
    EXPECT_EQ(env.logMessages(), expected);
    EXPECT_EQ(env.taps.createAttempts, 3);

    // The timer runs in the default mode only: no tick while a drag is tracked.
    env.taps.permitted = true;
    env.loop.setMode(RunLoopMode::EventTracking);
    env.advanceBy(2.0);  // t = 10.0
    EXPECT_EQ(env.taps.createAttempts, 3);
    env.loop.setMode(RunLoopMode::Default);

    env.advanceBy(2.0);  // t = 12.0: the tap is created, the timer stops
    expected.push_back("registerHotkey: permission granted, retrying tap\u2026");
    expected.push_back("tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=35");
    EXPECT_EQ(env.logMessages(), expected);
    EXPECT_FALSE(app->permissionTimer());
    ASSERT_TRUE(rt.hotkeyTap.eventTap);
    EXPECT_TRUE(rt.hotkeyTap.eventTap->isEnabled());

    env.advanceBy(20.0);
    EXPECT_EQ(env.logMessages(), expected);
    EXPECT_EQ(env.taps.createAttempts, 4);

    EXPECT_FALSE(press(35, Control | Command));
    EXPECT_TRUE(pinned());
}

TEST_F(Shortcut, EachRetryTimerStopsItselfOnceTheTapExists) {
    desktop.trusted = false;
    env.taps.permitted = false;
    app->registerHotkey();
    env.advanceBy(1.0);
    app->registerHotkey();  // the first timer is released, not invalidated
    desktop.trusted = true;
    env.taps.permitted = true;
    env.advanceBy(4.0);  // ticks at 2, 3, 4 and 5
    EXPECT_FALSE(app->permissionTimer());
    const auto lines = env.logMessages().size();
    env.advanceBy(10.0);
    EXPECT_EQ(env.logMessages().size(), lines) << "a retry timer kept running";
}

TEST_F(Shortcut, TheActionAndTheTimerDoNothingOnceTheDelegateIsGone) {
    desktop.trusted = false;
    env.taps.permitted = false;
    app->registerHotkey();
    std::weak_ptr<AppDelegate> weak = app;
    app.reset();
    ASSERT_TRUE(weak.expired());
    desktop.trusted = true;
    env.taps.permitted = true;
    env.advanceBy(2.0);
    EXPECT_EQ(env.taps.createAttempts, 1);  // no delegate, no retry
    EXPECT_EQ(env.logMessages().back(), "registerHotkey: permission granted, retrying tap\u2026");

    // A swallowed press whose action finds no delegate.
    rt.hotkeyTap.eventTap = env.taps.createKeyDownTap([this](const TapEvent& e) { return hotkeyTapCallback(rt, e); },
                                                      [] { return TapShortcut{}; });
    rt.hotkeyTap.eventTap->setEnabled(true);
    EXPECT_FALSE(env.taps.press(35, Control | Command));
    env.advanceBy(0);
    EXPECT_TRUE(overlays.made.empty());
}

TEST_F(Shortcut, SavedShortcutIsLiveAtTheNextKeyPress) {
    app->registerHotkey();
    const int changesBefore = tap().watchedChanges;

    app->setShortcutKeyCode(96);
    app->setShortcutModifiers(Shift | CapsLock);  // stored raw, live reduced to the four bits
    app->saveShortcut();
    EXPECT_EQ(env.defaults.objectForKey("shortcutKeyCode")->integerValue(), 96);
    EXPECT_EQ(env.defaults.objectForKey("shortcutModifiers")->integerValue(), std::int64_t(Shift | CapsLock));
    EXPECT_EQ(rt.hotkeyTap.shortcutKeyCode, 96);
    EXPECT_EQ(rt.hotkeyTap.shortcutCGModifiers, Shift);
    EXPECT_EQ(published(), "[{\"actionTitle\":\"Fissa o sblocca finestra\",\"keyCode\":96,\"modifiers\":" +
                               std::to_string(Shift | CapsLock) + ",\"activeContext\":\"anywhere\"}]");
    EXPECT_EQ(tap().watchedChanges, changesBefore + 1);
    EXPECT_EQ(tap().watched(), (TapShortcut{96, Shift}));
    EXPECT_EQ(env.taps.taps.size(), 1u);  // the same tap, neither recreated nor re-enabled
    EXPECT_EQ(tap().enableCalls, 1);

    EXPECT_TRUE(press(35, Control | Command));  // the old combination passes through
    EXPECT_FALSE(pinned());
    EXPECT_FALSE(press(96, Shift));
    EXPECT_TRUE(pinned());
    EXPECT_FALSE(press(96, Shift | CapsLock));  // auto-repeat: each press runs the command again
    EXPECT_FALSE(pinned());
}

TEST_F(Shortcut, ClearedShortcutLetsEveryKeyThrough) {
    app->registerHotkey();
    app->setShortcutKeyCode(0);
    app->setShortcutModifiers(0);
    app->saveShortcut();
    EXPECT_EQ(published(), "[]");
    EXPECT_EQ(app->shortcutDisplayString(), "Non impostata");
    EXPECT_EQ(tap().watched(), (TapShortcut{0, 0}));
    EXPECT_FALSE(tap().watched().isSet());
    for (auto [key, flags] : {std::pair<std::int64_t, std::uint64_t>{35, Control | Command}, {0, 0}, {0, Command}})
        EXPECT_TRUE(press(key, flags)) << key;
    EXPECT_FALSE(pinned());

    // At the next launch the built-in default is in force again.
    auto next = AppDelegate::create(rt, overlays, shell);
    next->loadShortcut();
    EXPECT_EQ(next->shortcutDisplayString(), "\u2303\u2318P");
}

TEST_F(Shortcut, DisplayText) {
    struct Case {
        std::uint16_t key;
        std::uint64_t mods;
        const char* text;
    } cases[] = {
        {35, Control | Command, "\u2303\u2318P"},
        {35, Command | Shift | Option | Control, "\u2303\u2325\u21E7\u2318P"},
        {0, Command, "\u2318A"},
        {96, 0, "F5"},
        {65, Control, "\u2303?65"},
        {10, Option, "\u2325?10"},
        {49, Shift | CapsLock, "\u21E7Spazio"},
        {0, 0, "Non impostata"},
    };
    for (const auto& c : cases) {
        app->setShortcutKeyCode(c.key);
        app->setShortcutModifiers(c.mods);
        EXPECT_EQ(app->shortcutDisplayString(), c.text) << c.key << "/" << c.mods;
    }
}

TEST(KeyNames, KeyPositionsOutOfOrderAndCodesWithoutAName) {
    // The ANSI layout's positions are not in the order of their names: the
    // cases are the neighbours that are easy to swap, each group's ends, and
    // codes between and beyond the named ones.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, "A"},     {6, "Z"},       {31, "O"},      {32, "U"},       {35, "P"},         {46, "M"},       {22, "6"},
        {23, "5"},    {26, "7"},      {28, "8"},      {29, "0"},       {30, "]"},         {33, "["},       {42, "\\"},
        {50, "\x60"}, {36, "\u21A9"}, {48, "\u21E5"}, {49, "Spazio"},  {51, "\u232B"},    {53, "\u238B"},  {122, "F1"},
        {120, "F2"},  {99, "F3"},     {64, "F17"},    {90, "F20"},     {123, "\u2190"},   {126, "\u2191"}, {10, "?10"},
        {52, "?52"},  {65, "?65"},    {127, "?127"},  {1000, "?1000"}, {65535, "?65535"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(AppDelegate::keyCodeToCharacter(code), name) << code;
}
