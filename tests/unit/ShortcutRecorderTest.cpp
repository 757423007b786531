#include "SimFixture.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "backends/sim/shell/SimKeyMonitor.h"
#include "kestrin/L10n.h"
#include "kestrin/shortcut/KestrinShortcutPanel.h"
#include "kestrin/shortcut/KestrinShortcutRecorder.h"
#include "loftwing/app/AppDelegate.h"

#include <clocale>

using namespace loftwing;
using loftwing::test::SimFixture;
using Item = KestrinShortcutRecorder::Item;

namespace {

using namespace ModifierFlag;
constexpr const char* kPress = "Premi la scorciatoia\u2026";
constexpr const char* kNeedsModifier = "Tieni premuto \u2318, \u2303 o \u2325, oppure premi un tasto F";

// A host holding the shortcut in two fields, like the settings content does.
struct Recorder : ::testing::Test {
    SimKeyMonitor keys;
    SimEventTapService taps;
    std::shared_ptr<EventTap> tap = taps.createKeyDownTap([](const TapEvent&) { return TapDisposition::Swallow; },
                                                          [] { return TapShortcut{}; });
    std::uint16_t keyCode = 35;
    std::uint64_t modifiers = Control | Command;
    std::vector<std::string> journal;

    KestrinShortcutRecorder::Configuration configuration(bool withClear = true) {
        KestrinShortcutRecorder::Configuration c;
        c.label = "Fissa o sblocca la finestra";
        c.keyCode = {[this] { return keyCode; }, [this](std::uint16_t k) { keyCode = k; }};
        c.modifiers = {[this] { return modifiers; }, [this](std::uint64_t m) { modifiers = m; }};
        c.displayString = [this] { return std::to_string(keyCode) + "/" + std::to_string(modifiers); };
        // The host sees the new values in the bindings when told of the change.
        c.onChanged = [this] {
            journal.push_back("changed " + std::to_string(keyCode) + "/" + std::to_string(modifiers));
        };
        if (withClear) c.onClear = [this] { journal.push_back("clear"); };
        c.eventTapToDisable = tap;
        c.onRecordingChanged = [this](bool on) {
            journal.push_back(std::string("recording ") + (on ? "true" : "false") + " tap " +
                              (tap->isEnabled() ? "on" : "off"));
        };
        return c;
    }
    std::shared_ptr<KestrinShortcutRecorder> row = KestrinShortcutRecorder::create(keys, configuration());

    void SetUp() override { tap->setEnabled(true); }

    static std::vector<std::string> describe(const std::vector<Item>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) {
            std::string s;
            switch (i.kind) {
            case Item::Kind::Label: s = "label "; break;
            case Item::Kind::FlexibleSpace: s = "space"; break;
            case Item::Kind::Text: s = "text "; break;
            case Item::Kind::Button: s = "button "; break;
            }
            s += i.text;
            if (i.colour == Item::Colour::Secondary) s += " [secondary]";
            if (i.colour == Item::Colour::Orange) s += " [orange]";
            if (i.font == Item::Font::Caption) s += " [caption]";
            if (static_cast<bool>(i.action) != (i.kind == Item::Kind::Button)) s += " [action?]";
            out.push_back(s);
        }
        return out;
    }
    void tapButton(const std::string& text) {
        for (const auto& i : row->layoutItems())
            if (i.kind == Item::Kind::Button && i.text == text) return i.action();
        ADD_FAILURE() << "no button " << text;
    }
};

}  // namespace

TEST_F(Recorder, IdleRowShowsTheShortcutAndItsButtons) {
    EXPECT_EQ(describe(row->layoutItems()),
              (std::vector<std::string>{"label Fissa o sblocca la finestra", "space",
                                        "text 35/1310720 [secondary] [caption]", "button Rimuovi [caption]",
                                        "button Modifica\u2026 [caption]"}));
    struct Case {
        std::uint16_t key;
        std::uint64_t mods;
        bool withClear;
        bool clearShown;
    } cases[] = {
        {0, 0, true, false},       // cleared: only the change button
        {0, Command, true, true},  // Command + A is set
        {96, 0, true, true},
        {35, Control, false, false},  // a host without a clear action
    };
    for (const auto& c : cases) {
        keyCode = c.key;
        modifiers = c.mods;
        auto r = KestrinShortcutRecorder::create(keys, configuration(c.withClear));
        auto items = describe(r->layoutItems());
        ASSERT_EQ(items.size(), c.clearShown ? 5u : 4u) << c.key << "/" << c.mods;
        EXPECT_EQ(items.back(), "button Modifica\u2026 [caption]");
        EXPECT_EQ(r->isSet(), c.key != 0 || c.mods != 0);
    }
}

TEST_F(Recorder, ButtonsRunTheirActions) {
    tapButton("Rimuovi");
    EXPECT_EQ(journal, (std::vector<std::string>{"clear"}));
    EXPECT_EQ(keyCode, 35);  // clearing is the host's work
    EXPECT_EQ(modifiers, Control | Command);
    EXPECT_FALSE(row->isRecording());

    tapButton("Modifica\u2026");
    EXPECT_TRUE(row->isRecording());
    EXPECT_EQ(describe(row->layoutItems()),
              (std::vector<std::string>{"label Fissa o sblocca la finestra", "space",
                                        std::string("text ") + kPress + " [orange] [caption]",
                                        "button Annulla [caption]"}));
    tapButton("Annulla");
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(journal, (std::vector<std::string>{"clear", "recording true tap off", "recording false tap on"}));
}

TEST_F(Recorder, WhileRecordingEveryKeyDownIsConsumedAndTheTapIsOff) {
    EXPECT_TRUE(keys.keyDown(35, 0));  // idle: keys reach the controls
    row->startRecording();
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(keys.monitorCount(), 1u);
    EXPECT_FALSE(keys.keyDown(35, 0));  // rejected, but consumed all the same
    EXPECT_TRUE(row->needsModifier());
    EXPECT_EQ(describe(row->layoutItems())[2], std::string("text ") + kNeedsModifier + " [orange] [caption]");
    EXPECT_FALSE(keys.keyDown(35, Shift));  // Shift alone is not enough; still recording
    EXPECT_TRUE(row->isRecording());
    EXPECT_TRUE(row->needsModifier());

    EXPECT_FALSE(keys.keyDown(40, Option | Shift | CapsLock));
    EXPECT_FALSE(row->isRecording());
    EXPECT_FALSE(row->needsModifier());
    EXPECT_EQ(keys.monitorCount(), 0u);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(keys.keyDown(35, 0));
    EXPECT_EQ(journal,
              (std::vector<std::string>{"recording true tap off", "changed 40/" + std::to_string(Option | Shift),
                                        "recording false tap on"}));
}

TEST_F(Recorder, KeyPressRules) {
    struct Case {
        std::uint16_t key;
        std::uint64_t flags;
        enum { Accepted, Rejected, Ended } outcome;
        std::uint64_t storedMods;
    } cases[] = {
        {96, 0, Case::Accepted, 0},                    // F5 alone
        {96, Shift, Case::Accepted, Shift},            // Shift + F5
        {96, Function, Case::Accepted, 0},             // Fn never reaches the stored mask
        {35, 0, Case::Rejected, 0},                    // P alone
        {35, Shift, Case::Rejected, 0},                // Shift + P
        {35, CapsLock | Function, Case::Rejected, 0},  // no modifier that counts
        {65, NumericPad, Case::Rejected, 0},           // keypad key with its flag only
        {35, Control, Case::Accepted, Control},        // Control + P
        {35, Option, Case::Accepted, Option},
        {35, Command, Case::Accepted, Command},
        {0, Command | CapsLock | NumericPad | Function | 0x100, Case::Accepted, Command},
        {35, Control | Option | Shift | Command, Case::Accepted, Control | Option | Shift | Command},
        {53, 0, Case::Ended, 0},  // Escape, also with modifiers, never becomes the shortcut
        {53, Command, Case::Ended, 0},
        {53, Control | Shift, Case::Ended, 0},
    };
    for (const auto& c : cases) {
        keyCode = 7;
        modifiers = Option;
        journal.clear();
        row->startRecording();
        EXPECT_FALSE(keys.keyDown(c.key, c.flags));
        const std::string what = std::to_string(c.key) + "/" + std::to_string(c.flags);
        switch (c.outcome) {
        case Case::Accepted:
            EXPECT_EQ(keyCode, c.key) << what;
            EXPECT_EQ(modifiers, c.storedMods) << what;
            EXPECT_EQ(journal,
                      (std::vector<std::string>{"recording true tap off",
                                                "changed " + std::to_string(c.key) + "/" + std::to_string(c.storedMods),
                                                "recording false tap on"}))
                << what;
            break;
        case Case::Rejected:
            EXPECT_TRUE(row->isRecording()) << what;
            EXPECT_TRUE(row->needsModifier()) << what;
            break;
        case Case::Ended:
            EXPECT_EQ(journal, (std::vector<std::string>{"recording true tap off", "recording false tap on"})) << what;
            break;
        }
        if (c.outcome != Case::Accepted) {
            EXPECT_EQ(keyCode, 7) << what;
            EXPECT_EQ(modifiers, Option) << what;
        }
        row->stopRecording();
        EXPECT_EQ(keys.monitorCount(), 0u);
    }
}

TEST_F(Recorder, EveryFunctionKeyIsAcceptedAlone) {
    const std::set<std::uint16_t> f = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                       103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    EXPECT_EQ(KestrinShortcutPanel::functionKeyCodes(), f);
    for (std::uint16_t code : f) {
        row->startRecording();
        keys.keyDown(code, 0);
        EXPECT_FALSE(row->isRecording()) << code;
        EXPECT_EQ(keyCode, code);
        EXPECT_EQ(modifiers, 0u);
    }
}

TEST_F(Recorder, StopWhileIdleStillEnablesTheTapAndTellsTheHost) {
    tap->setEnabled(false);
    row->disappeared();
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_EQ(journal, (std::vector<std::string>{"recording false tap on"}));
}

TEST_F(Recorder, LeavingTheScreenWhileRecordingRemovesTheMonitor) {
    row->startRecording();
    keys.keyDown(35, 0);
    row->disappeared();
    EXPECT_EQ(keys.monitorCount(), 0u);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_FALSE(row->needsModifier());
    EXPECT_TRUE(keys.keyDown(35, Control));
    EXPECT_EQ(keyCode, 35);
    EXPECT_EQ(modifiers, Control | Command);
}

TEST_F(Recorder, ARowWithoutOptionalPartsStillRecords) {
    KestrinShortcutRecorder::Configuration c;
    c.label = "L";
    c.keyCode = {[this] { return keyCode; }, [this](std::uint16_t k) { keyCode = k; }};
    c.modifiers = {[this] { return modifiers; }, [this](std::uint64_t m) { modifiers = m; }};
    c.displayString = [] { return std::string("x"); };
    auto bare = KestrinShortcutRecorder::create(keys, c);
    bare->startRecording();
    EXPECT_TRUE(tap->isEnabled());  // not given, not touched
    keys.keyDown(12, Command);
    EXPECT_EQ(keyCode, 12);
    EXPECT_EQ(modifiers, Command);
    EXPECT_EQ(keys.monitorCount(), 0u);
}

TEST_F(Recorder, ARowDestroyedWhileRecordingGivesTheKeysBack) {
    row->startRecording();
    row.reset();
    EXPECT_EQ(keys.monitorCount(), 0u);
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_TRUE(keys.keyDown(35, Control));
}

TEST_F(Recorder, TextsComeFromTheLocalisationTable) {
    setenv("LANGUAGE", "it", 1);
    setlocale(LC_MESSAGES, "C.UTF-8");
    L10n::setResourceDirectory(std::string(LOFTWING_TEST_RESOURCES) + "/locale");
    auto items = describe(row->layoutItems());
    L10n::setResourceDirectory("");
    EXPECT_EQ(items.back(), "button Cambia\u2026 [caption]");  // the table's entry
    EXPECT_EQ(items[3], "button Rimuovi [caption]");           // no entry: the default
}

namespace {
// Loftwing's own host: the bindings are the delegate's fields, a change is
// saved, clearing sets both to 0 and saves, the tap is the global shortcut's.
struct RecorderOnTheDelegate : SimFixture {
    std::vector<std::string> journal;
    RecordingOverlayFactory overlays;
    RecordingShellParts shell{journal};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(rt, overlays, shell);
    SimKeyMonitor keys;
    WindowID notes = 0;

    void SetUp() override {
        desktop.addApp(801, "TextEdit");
        notes = desktop.addWindow(801, "Notes", Rect(0, 0, 500, 400)).number;
        desktop.focusWindow(notes);
        app->registerHotkey();
        env.advanceBy(0);
    }
    std::shared_ptr<KestrinShortcutRecorder> makeRow(std::shared_ptr<EventTap> tap) {
        KestrinShortcutRecorder::Configuration c;
        c.label = "Fissa o sblocca la finestra";
        c.keyCode = {[this] { return app->shortcutKeyCode(); },
                     [this](std::uint16_t k) { app->setShortcutKeyCode(k); }};
        c.modifiers = {[this] { return app->shortcutModifiers(); },
                       [this](std::uint64_t m) { app->setShortcutModifiers(m); }};
        c.displayString = [this] { return app->shortcutDisplayString(); };
        c.onChanged = [this] { app->saveShortcut(); };
        c.onClear = [this] {
            app->setShortcutKeyCode(0);
            app->setShortcutModifiers(0);
            app->saveShortcut();
        };
        c.eventTapToDisable = std::move(tap);
        return KestrinShortcutRecorder::create(keys, c);
    }
    // A key-down as the session delivers it: the global tap first, then, if it
    // passes, this application's monitors (Loftwing is frontmost while recording).
    void press(std::uint16_t key, std::uint64_t flags) {
        if (env.taps.press(key, flags)) keys.keyDown(key, flags);
        env.advanceBy(0);
    }
    bool pinned() { return app->tracker().isPinned(notes); }
};
}  // namespace

TEST_F(RecorderOnTheDelegate, PressingTheCurrentShortcutWhileRecordingRecordsIt) {
    auto row = makeRow(rt.hotkeyTap.eventTap);
    row->startRecording();
    press(35, Control | Command | CapsLock);
    EXPECT_FALSE(pinned());
    EXPECT_EQ(app->shortcutDisplayString(), "\u2303\u2318P");
    EXPECT_TRUE(rt.hotkeyTap.eventTap->isEnabled());

    // A new shortcut, saved and live at once.
    row->startRecording();
    press(40, Option | Command);
    EXPECT_EQ(row->layoutItems()[2].text, "\u2325\u2318K");
    EXPECT_EQ(env.defaults.integerForKey("shortcutKeyCode"), 40);
    press(35, Control | Command);
    EXPECT_FALSE(pinned());
    press(40, Option | Command);
    EXPECT_TRUE(pinned());

    // Clearing switches the shortcut off and hides the clear button.
    row->layoutItems()[3].action();
    EXPECT_EQ(row->layoutItems().size(), 4u);
    EXPECT_EQ(row->layoutItems()[2].text, "Non impostata");
    EXPECT_TRUE(env.taps.press(40, Option | Command));
    EXPECT_TRUE(env.taps.press(0, 0));
}

TEST_F(RecorderOnTheDelegate, WithoutATapToDisableTheShortcutStaysActiveWhileRecording) {
    auto row = makeRow(nullptr);
    row->startRecording();
    EXPECT_TRUE(rt.hotkeyTap.eventTap->isEnabled());
    press(35, Control | Command);
    EXPECT_TRUE(pinned());
    // Another key still gets recorded.
    press(12, Command);
    EXPECT_FALSE(row->isRecording());
    EXPECT_EQ(app->shortcutKeyCode(), 12);
}
