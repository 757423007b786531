// Loftwing's settings sections on the simulated desktop, used through the
// form as a person would: every change handler against recorded copies,
// the shortcut recorder bound to the delegate, the permission rows and the
// tray icon's sections.
#include "SimFixture.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "backends/sim/shell/SimAppWindow.h"
#include "backends/sim/shell/SimKeyMonitor.h"
#include "backends/sim/shell/SimLoginItem.h"
#include "kestrin/shortcut/KestrinHotkeyRegistry.h"
#include "kestrin/windows/KestrinSettingsView.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/LoftwingSettingsContent.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/pins/PinMemory.h"

#include <algorithm>

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

constexpr const char* kAllDesktops = "Mostra su tutte le Scrivanie";
constexpr const char* kRate = "Frequenza massima di aggiornamento";

struct Settings : SimFixture {
    RecordingOverlayFactory overlays;
    std::vector<std::string> shellJournal;
    RecordingShellParts shell{shellJournal};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(rt, overlays, shell);
    SimKeyMonitor keys;
    SimAppWindowFactory factory{env.loop, desktop};
    SimLoginItem loginItem;
    KestrinWindowSlots windowSlots{env.loop, desktop, desktop, env.defaultCenter, desktop, factory, &loginItem};
    std::shared_ptr<LoftwingSettingsContent> content;

    void SetUp() override {
        app->applicationDidFinishLaunching();
        env.advanceBy(0);
        shellJournal.clear();
    }
    std::shared_ptr<SimAppWindow> open() {
        KestrinSettingsView::showWindow(windowSlots, "Loftwing", true, [this] {
            content = LoftwingSettingsContent::create(rt, keys, app->tracker(), app, shell);
            return content;
        });
        return std::static_pointer_cast<SimAppWindow>(windowSlots.settingsWindow);
    }
    void pinTwo() {
        app->tracker().pin(ForeignWindow{71, 801, "TextEdit", "Notes"});
        app->tracker().pin(ForeignWindow{72, 802, "Safari", "Page"});
        overlays.journal.clear();
    }
    static long count(const std::vector<std::string>& v, const std::string& s) {
        return std::count(v.begin(), v.end(), s);
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

}  // namespace

TEST_F(Settings, TheFormHasLoftwingsSectionsBeforeTheHosts) {
    auto w = open();
    EXPECT_EQ(w->sectionHeaders(),
              (std::vector<std::string>{"Finestre flottanti", "Scorciatoia da tastiera", "Autorizzazioni",
                                        "Barra dei menu", "Icona della barra dei menu", "Generali", "Informazioni"}));
    std::vector<std::string> offered;
    for (const FormOption& o : w->form->sections[0].rows[0].options) offered.push_back(o.text);
    EXPECT_EQ(offered,
              (std::vector<std::string>{"0.5 fps", "1 fps", "2 fps", "5 fps", "10 fps", "15 fps", "30 fps", "60 fps"}));
    EXPECT_EQ(w->form->sections[0].rows[0].selectedValue(), 30);  // the default
    EXPECT_TRUE(has(w->texts(), "Fissa o sblocca la finestra"));
    EXPECT_TRUE(has(w->texts(), "\u2303\u2318P"));
    // Permissions answer granted here: three green labels, no button.
    EXPECT_EQ(count(w->texts(), "Autorizzata"), 2);
    EXPECT_TRUE(has(w->texts(), "Autorizzato"));
    EXPECT_FALSE(has(w->texts(), "Consenti accesso"));
}

TEST_F(Settings, KeysAreShownInTheDesktopsNotation) {
    // The shortcut, the recorder's hint and the caption that names the
    // modifier, for each notation; nothing of the other one shows.
    struct Case {
        KeyNotation notation;
        const char* shortcut;
        const char* recorded;
        const char* hint;
        const char* modifier;
        const char* otherModifier;
    } cases[] = {
        {KeyNotation::Symbols, "\u2303\u2318P", "\u2303\u2325K",
         "Tieni premuto \u2318, \u2303 o \u2325, oppure premi un tasto F", "tenendo premuto \u2318 per", "Super"},
        {KeyNotation::Names, "Ctrl+Super+P", "Ctrl+Alt+K", "Tieni premuto Super, Ctrl o Alt, oppure premi un tasto F",
         "tenendo premuto Super per", "\u2318"},
    };
    for (const Case& c : cases) {
        desktop.notation = c.notation;
        app->setShortcutKeyCode(35);
        app->setShortcutModifiers(ModifierFlag::Control | ModifierFlag::Command);
        windowSlots.settingsWindow.reset();
        auto w = open();
        EXPECT_TRUE(has(w->texts(), c.shortcut)) << c.shortcut;
        const auto& captions = w->form->sections[0].rows;
        const bool named = std::any_of(captions.begin(), captions.end(), [&](const FormRow& r) {
            return r.kind == FormRow::Kind::Caption && r.text.find(c.modifier) != std::string::npos;
        });
        EXPECT_TRUE(named) << c.modifier;
        for (const FormRow& r : captions) EXPECT_EQ(r.text.find(c.otherModifier), std::string::npos) << r.text;
        ASSERT_TRUE(w->press("Modifica\u2026"));
        EXPECT_FALSE(keys.keyDown(35, 0));  // P alone is refused: the hint
        EXPECT_TRUE(has(w->texts(), c.hint)) << c.hint;
        EXPECT_FALSE(keys.keyDown(40, ModifierFlag::Control | ModifierFlag::Option));
        EXPECT_TRUE(has(w->texts(), c.recorded)) << c.recorded;
        w->close();
    }
}

TEST_F(Settings, OnNewerSystemsTheIconVisibilitySectionIsLeftOut) {
    desktop.osVersion = {26, 0, 0};
    auto w = open();
    auto headers = w->sectionHeaders();
    EXPECT_FALSE(has(headers, "Barra dei menu"));
    EXPECT_TRUE(has(headers, "Icona della barra dei menu"));
}

TEST_F(Settings, ANewRateReconfiguresEveryRunningCopyAndIsStored) {
    auto w = open();
    ASSERT_TRUE(w->pick(kRate, 5));  // nothing pinned: only stored
    EXPECT_EQ(env.defaults.doubleForKey(PreferenceKey::captureRate), 5);
    EXPECT_TRUE(overlays.journal.empty());

    pinTwo();
    ASSERT_TRUE(w->pick(kRate, 60));
    EXPECT_EQ(env.defaults.doubleForKey(PreferenceKey::captureRate), 60);
    EXPECT_EQ(overlays.journal, (std::vector<std::string>{"applyCaptureRate 71", "applyCaptureRate 72"}));
    overlays.journal.clear();
    w->pick(kRate, 60);  // the same rate is no change
    EXPECT_TRUE(overlays.journal.empty());
}

TEST_F(Settings, AllDesktopsIsAppliedToEveryOpenCopyAtOnce) {
    auto w = open();
    pinTwo();
    ASSERT_TRUE(w->toggle(kAllDesktops, true));
    EXPECT_TRUE(env.defaults.boolForKey(PreferenceKey::pinToAllSpaces));
    EXPECT_EQ(overlays.journal,
              (std::vector<std::string>{"setCollectionBehavior 257 71", "setCollectionBehavior 257 72"}));
    overlays.journal.clear();
    ASSERT_TRUE(w->toggle(kAllDesktops, false));
    EXPECT_EQ(overlays.journal,
              (std::vector<std::string>{"setCollectionBehavior 256 71", "setCollectionBehavior 256 72"}));
}

TEST_F(Settings, RememberingThePinnedWindowsIsOffUntilTheRowTurnsItOnAndOffForgetsThem) {
    auto w = open();
    pinTwo();
    EXPECT_EQ(w->toggleState("Ricorda le finestre fissate"), false);
    EXPECT_FALSE(env.defaults.objectForKey(PinMemory::storeKey));
    ASSERT_TRUE(w->toggle("Ricorda le finestre fissate", true));
    EXPECT_TRUE(env.defaults.boolForKey(PreferenceKey::rememberPinnedWindows));
    EXPECT_EQ(PinMemory::read(env.defaults.objectForKey(PinMemory::storeKey)).size(), 2u);
    ASSERT_TRUE(w->toggle("Ricorda le finestre fissate", false));
    EXPECT_FALSE(env.defaults.boolForKey(PreferenceKey::rememberPinnedWindows));
    EXPECT_FALSE(env.defaults.objectForKey(PinMemory::storeKey));
}

TEST_F(Settings, ForwardingIsOnlyStoredForTheCopiesToReadAtTheNextEvent) {
    auto w = open();
    pinTwo();
    EXPECT_EQ(w->toggleState("Interagisci con la finestra flottante"), true);
    ASSERT_TRUE(w->toggle("Interagisci con la finestra flottante", false));
    EXPECT_FALSE(Preferences::forwardEvents(env.defaults, desktop));
    EXPECT_TRUE(overlays.journal.empty());
}

// The desktop's accessibility kept on for the next sessions: off until the
// user turns it on, after the copies' other rows with its caption; only
// stored, for the program to read as it quits; nothing is done to the copies.
TEST_F(Settings, KeepingTheDesktopsAccessibilityOnIsOnlyStoredForTheProgramsEnd) {
    constexpr const char* kKeep = "Lascia attiva l\u2019accessibilit\u00e0 del desktop";
    auto w = open();
    pinTwo();
    const auto& rows = w->form->sections[0].rows;
    const auto keep = std::find_if(rows.begin(), rows.end(), [&](const FormRow& r) { return r.text == kKeep; });
    ASSERT_NE(keep, rows.end());
    EXPECT_EQ(keep->kind, FormRow::Kind::Toggle);
    EXPECT_EQ(std::prev(keep)->text, kAllDesktops);
    ASSERT_NE(std::next(keep), rows.end());
    EXPECT_EQ(std::next(keep)->kind, FormRow::Kind::Caption);
    EXPECT_TRUE(std::next(keep)->joinsPrevious);
    EXPECT_EQ(std::next(keep)->text.rfind("Resta attiva anche dopo l\u2019uscita di Loftwing", 0), 0u);

    EXPECT_EQ(w->toggleState(kKeep), false);
    EXPECT_FALSE(env.defaults.objectForKey(PreferenceKey::keepDesktopAccessibilityOn));
    for (bool on : {true, false, true}) {
        ASSERT_TRUE(w->toggle(kKeep, on));
        EXPECT_EQ(env.defaults.boolForKey(PreferenceKey::keepDesktopAccessibilityOn), on);
        EXPECT_EQ(w->toggleState(kKeep), on);
    }
    EXPECT_TRUE(overlays.journal.empty());
}

TEST_F(Settings, ARecordedShortcutIsSavedGrabbedAndRepublished) {
    auto w = open();
    auto tap = std::static_pointer_cast<SimEventTapService::Tap>(rt.hotkeyTap.eventTap);
    ASSERT_TRUE(tap && tap->enabled);
    ASSERT_TRUE(w->press("Modifica\u2026"));
    EXPECT_FALSE(tap->enabled);  // the current shortcut is recorded, not acted on
    EXPECT_TRUE(has(w->texts(), "Premi la scorciatoia\u2026"));
    EXPECT_FALSE(keys.keyDown(35, 0));  // P alone is refused, and consumed
    EXPECT_TRUE(has(w->texts(), "Tieni premuto \u2318, \u2303 o \u2325, oppure premi un tasto F"));
    const int watchedBefore = tap->watchedChanges;
    EXPECT_FALSE(keys.keyDown(96, 0x20000 | 0x10000));  // Shift + F5 with Caps Lock
    EXPECT_TRUE(tap->enabled);
    EXPECT_EQ(app->shortcutKeyCode(), 96);
    EXPECT_EQ(app->shortcutModifiers(), 0x20000u);
    EXPECT_EQ(env.defaults.integerForKey(PreferenceKey::shortcutKeyCode), 96);
    EXPECT_EQ(env.defaults.integerForKey(PreferenceKey::shortcutModifiers), 0x20000);
    EXPECT_EQ(rt.hotkeyTap.liveShortcut(), (TapShortcut{96, 0x20000}));
    EXPECT_GT(tap->watchedChanges, watchedBefore);
    EXPECT_TRUE(env.defaults.objectForKey(KestrinHotkeyRegistry::defaultsKey));
    EXPECT_TRUE(has(w->texts(), "\u21E7F5"));

    // Cleared: zero, saved, nothing published, no clear button any more.
    ASSERT_TRUE(w->press("Rimuovi"));
    EXPECT_EQ(app->shortcutKeyCode(), 0);
    EXPECT_EQ(app->shortcutModifiers(), 0u);
    EXPECT_EQ(env.defaults.integerForKey(PreferenceKey::shortcutKeyCode), 0);
    EXPECT_EQ(rt.hotkeyTap.liveShortcut(), (TapShortcut{0, 0}));
    EXPECT_FALSE(has(w->texts(), "Rimuovi"));
    EXPECT_TRUE(has(w->texts(), "Non impostata"));
}

TEST_F(Settings, ClosingTheWindowWhileRecordingGivesTheShortcutBack) {
    auto w = open();
    auto tap = rt.hotkeyTap.eventTap;
    ASSERT_TRUE(w->press("Modifica\u2026"));
    ASSERT_FALSE(tap->isEnabled());
    ASSERT_TRUE(w->press("Fine"));
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_EQ(keys.monitorCount(), 0u);
    EXPECT_TRUE(keys.keyDown(35, 0x140000));  // no longer recorded
    EXPECT_EQ(app->shortcutKeyCode(), 35);
}

TEST_F(Settings, APermissionGrantedWhileTheWindowIsOpenTurnsItsRowGreen) {
    desktop.screenCaptureAccess = false;
    auto w = open();
    const auto texts = w->texts();
    EXPECT_EQ(count(texts, "Consenti accesso"), 1);
    // The system grants nothing on the spot: the privacy pane is opened.
    ASSERT_TRUE(w->press("Consenti accesso"));
    EXPECT_EQ(
        desktop.openedURLs,
        (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"}));

    const int refreshes = w->refreshes;
    desktop.screenCaptureAccess = true;
    env.advanceBy(1.0);  // the watcher's poll
    EXPECT_GT(w->refreshes, refreshes);
    EXPECT_EQ(count(w->texts(), "Autorizzata"), 2);
    EXPECT_FALSE(has(w->texts(), "Consenti accesso"));
}

TEST_F(Settings, TheTrayIconSectionsChangeTheIconAtOnce) {
    auto w = open();
    const std::string hint = "Per ripristinare l\u2019icona, riapri Loftwing dalla cartella Applicazioni.";
    EXPECT_FALSE(has(w->texts(), hint));
    ASSERT_TRUE(env.statusBar.shown());
    ASSERT_TRUE(w->toggle("Mostra l\u2019icona nella barra dei menu", false));
    env.advanceBy(0);
    EXPECT_FALSE(env.statusBar.shown());  // the item is gone
    EXPECT_TRUE(has(w->texts(), hint));
    ASSERT_TRUE(w->toggle("Mostra l\u2019icona nella barra dei menu", true));
    env.advanceBy(0);
    ASSERT_TRUE(env.statusBar.shown());

    const int before = env.statusBar.shown()->imageUpdates;
    ASSERT_TRUE(w->toggle("Mostra lo sfondo dell\u2019icona", true));
    EXPECT_TRUE(env.defaults.boolForKey(PreferenceKey::menuBarPillEnabled));
    EXPECT_EQ(env.statusBar.shown()->imageUpdates, before + 1);
}
