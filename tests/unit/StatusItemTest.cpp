#include "ScopedLanguage.h"
#include "TempDir.h"
#include "backends/sim/SimEnvironment.h"
#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "kestrin/menubar/KestrinMenuBarPill.h"
#include "kestrin/menubar/KestrinStatusItemVisibility.h"
#include "kestrin/menubar/MenuBarPillSettings.h"
#include "kestrin/menubar/MenuBarVisibilitySettings.h"
#include "kestrin/windows/KestrinAboutView.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/OverlayPause.h"
#include "loftwing/pins/WindowDetector.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

using namespace loftwing;

namespace {

const std::string kHiddenKey = "KestrinStatusItemVisibility.Hidden.io.github.loftwing.Loftwing";
const std::string k30 = "abcdefghijklmnopqrstuvwxyz\u00e9\u00e8\u00e0\U0001F600";  // 30 characters
const std::string k31 = k30 + "Z";

// A launched delegate on the simulated desktop, with three windows of two applications.
struct MenuWorld {
    test::TempDir home;
    SimEnvironment env{home.path()};
    SimDesktop& desktop = env.desktop;
    Runtime& rt = env.runtime;
    RecordingOverlayFactory overlays;
    std::vector<std::string> journal;
    RecordingShellParts shell{journal};
    std::shared_ptr<AppDelegate> app = AppDelegate::create(rt, overlays, shell);
    ProcessID editor = 801, browser = 802;
    WindowID notes = 0, page = 0, blank = 0;

    MenuWorld() {
        desktop.addApp(editor, "TextEdit");
        desktop.addApp(browser, "Safari");
        notes = desktop.addWindow(editor, "Notes", Rect(0, 0, 500, 400)).number;
        page = desktop.addWindow(browser, "Zeta page", Rect(600, 0, 500, 400)).number;
        blank = desktop.addWindow(browser, "", Rect(600, 500, 500, 400)).number;
    }
    // The tracker's delayed reconciliations hold it; they run before the loop goes.
    ~MenuWorld() {
        app.reset();
        env.advanceBy(1);
    }
    void launch() {
        app->applicationDidFinishLaunching();
        env.advanceBy(0);
    }
    SimStatusItem& item() {
        SimStatusItem* shown = env.statusBar.shown();
        EXPECT_TRUE(shown);
        return *shown;
    }
    void pin(WindowID w) {
        desktop.focusWindow(w);
        app->tracker().pin(*WindowDetector::getFrontmostForeignWindow(rt));
    }
    const MenuItem* row(const std::string& title) {
        for (const MenuItem& i : item().menu->items)
            if (i.title == title) return &i;
        return nullptr;
    }
};

struct StatusMenu : ::testing::Test, MenuWorld {};

// The menu's rows, as titles ("---" for a separator), in the situations a user meets.
TEST_F(StatusMenu, RowsFollowThePinnedSetAndTheFrontWindow) {
    const std::vector<std::string> head = {"Informazioni su Loftwing", "Controlla aggiornamenti", "---"};
    const std::vector<std::string> tail = {"---", "Impostazioni\u2026", "---", "Esci da Loftwing"};
    auto menu = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* situation;
        std::function<void(MenuWorld&)> setUp;
        std::vector<std::string> middle;
    };
    const Case cases[] = {
        {"nothing pinned, a window in front",
         [](MenuWorld& t) { t.desktop.focusWindow(t.notes); },
         {"Fissa \u00abNotes\u00bb"}},
        {"two pinned, an unpinned window in front",
         [](MenuWorld& t) {
             t.pin(t.page);
             t.pin(t.notes);
             t.desktop.focusWindow(t.blank);
         },
         {"Fissa \u00abSafari\u00bb", "---", "Finestre fissate", "  Safari \u2014 Zeta page", "  TextEdit \u2014 Notes",
          "---", "Sblocca tutte"}},
        {"the front window is pinned",
         [](MenuWorld& t) { t.pin(t.notes); },
         {"Sblocca \u00abNotes\u00bb", "---", "Finestre fissate", "  TextEdit \u2014 Notes", "---", "Sblocca tutte"}},
        {"a pinned window that takes no input says so",
         [](MenuWorld& t) {
             t.pin(t.page);
             t.pin(t.notes);
             t.env.eventPoster.reportInputStatus({t.notes, t.editor, InputRefusal::NoAccessibilityTree});
         },
         {"Sblocca \u00abNotes\u00bb", "---", "Finestre fissate", "  Safari \u2014 Zeta page",
          "  TextEdit \u2014 Notes \u2014 Riavvia questo programma una volta per usarlo dalla copia", "---",
          "Sblocca tutte"}},
        {"and no more once it takes input",
         [](MenuWorld& t) {
             t.pin(t.notes);
             t.env.eventPoster.reportInputStatus({t.notes, t.editor, InputRefusal::NoAccessibilityTree});
             t.env.eventPoster.reportInputStatus({t.notes, t.editor, std::nullopt});
         },
         {"Sblocca \u00abNotes\u00bb", "---", "Finestre fissate", "  TextEdit \u2014 Notes", "---", "Sblocca tutte"}},
        {"a title of 30 characters",
         [](MenuWorld& t) { t.desktop.focusWindow(t.desktop.addWindow(t.editor, k30, Rect(0, 0, 100, 100)).number); },
         {"Fissa \u00ab" + k30 + "\u00bb"}},
        {"a title of 31 characters",
         [](MenuWorld& t) { t.desktop.focusWindow(t.desktop.addWindow(t.editor, k31, Rect(0, 0, 100, 100)).number); },
         {"Fissa \u00ab" + k30 + "\u2026\u00bb"}},
        {"an empty title", [](MenuWorld& t) { t.desktop.focusWindow(t.blank); }, {"Fissa \u00abSafari\u00bb"}},
        {"no window at all",
         [](MenuWorld& t) { t.desktop.activateApp(t.desktop.selfPID); },
         {"Nessuna finestra da fissare"}},
        {"only a remembered window",
         [](MenuWorld& t) {
             t.desktop.focusWindow(t.page);
             t.env.advanceBy(0.2);
             t.desktop.activateApp(t.desktop.selfPID);
         },
         {"Fissa \u00abZeta page\u00bb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MenuWorld t;
        t.launch();
        c.setUp(t);
        EXPECT_EQ(t.item().openMenu(), menu(c.middle));
        t.app->applicationWillTerminate();
    }
}

// The menu (a pinned window in it that takes no input), its tooltip, the
// About window and a paused copy's badge in each
// language of the catalogues; Italian for a language without one.
TEST_F(StatusMenu, TheTextsFollowTheLanguage) {
    struct Texts {
        std::vector<std::string> menu;
        std::string toolTip;
        std::vector<std::string> about;  // heading, version, credit, tagline, button
        std::string badge;
    };
    const Texts english = {{"About Loftwing", "Check for Updates", "---", "Pin \u201cSafari\u201d", "---",
                            "Pinned windows", "  Safari \u2014 Zeta page",
                            "  TextEdit \u2014 Notes \u2014 Restart this program once to use it from the copy", "---",
                            "Unpin All", "---", "Settings\u2026", "---", "Quit Loftwing"},
                           "Loftwing \u2014 pinned windows: 2",
                           {"Loftwing", "Version 1.2.3", "Made for Marrowby",
                            "A resizable floating window for your apps.", "Close"},
                           "Paused"};
    const Texts italian = {{"Informazioni su Loftwing", "Controlla aggiornamenti", "---", "Fissa \u00abSafari\u00bb",
                            "---", "Finestre fissate", "  Safari \u2014 Zeta page",
                            "  TextEdit \u2014 Notes \u2014 Riavvia questo programma una volta per usarlo dalla copia",
                            "---", "Sblocca tutte", "---", "Impostazioni\u2026", "---", "Esci da Loftwing"},
                           "Loftwing \u2014 2 finestre fissate",
                           {"Loftwing", "Versione 1.2.3", "Realizzato per Marrowby",
                            "Una finestra flottante ridimensionabile per le tue app.", "Chiudi"},
                           "In pausa"};
    for (const auto& [language, c] :
         std::vector<std::pair<std::string, Texts>>{{"en", english}, {"it", italian}, {"de", italian}}) {
        SCOPED_TRACE(language);
        const ScopedLanguage inLanguage(language);
        MenuWorld t;
        t.launch();
        t.pin(t.page);
        t.pin(t.notes);
        t.env.eventPoster.reportInputStatus({t.notes, t.editor, InputRefusal::NoAccessibilityTree});
        t.desktop.focusWindow(t.blank);
        EXPECT_EQ(t.item().openMenu(), c.menu);
        EXPECT_EQ(t.item().toolTip, c.toolTip);
        const AboutContent about = KestrinAboutView::content(t.rt.system, "Loftwing");
        EXPECT_EQ((std::vector<std::string>{about.heading, about.versionLine, about.credit, about.tagline,
                                            about.closeButton}),
                  c.about);
        EXPECT_EQ(L10n::text(OverlayPause::badgeText), c.badge);
        t.app->applicationWillTerminate();
    }
}

TEST_F(StatusMenu, RowsCarryTheirStatesAndKeys) {
    launch();
    pin(notes);
    pin(page);
    item().openMenu();
    EXPECT_TRUE(row("  TextEdit \u2014 Notes")->checked);
    EXPECT_TRUE(row("  Safari \u2014 Zeta page")->checked);
    EXPECT_FALSE(row("Finestre fissate")->enabled);
    EXPECT_FALSE(row("Sblocca tutte")->checked);
    EXPECT_EQ(row("Impostazioni\u2026")->keyEquivalent.character, ",");
    EXPECT_EQ(row("Esci da Loftwing")->keyEquivalent.character, "q");
    EXPECT_EQ(row("Informazioni su Loftwing")->keyEquivalent.character, "");

    // No window of another application was ever in front: the row is disabled and does nothing.
    MenuWorld fresh;
    fresh.desktop.activateApp(fresh.desktop.selfPID);
    fresh.launch();
    fresh.item().openMenu();
    ASSERT_TRUE(fresh.row("Nessuna finestra da fissare"));
    EXPECT_FALSE(fresh.row("Nessuna finestra da fissare")->enabled);
    EXPECT_FALSE(fresh.item().choose("Nessuna finestra da fissare"));
}

// Labels sort by code points of their canonical forms: a decomposed "é"
// sorts as the composed one, capitals before small letters, whatever the
// user's language.
TEST_F(StatusMenu, PinnedWindowsSortByCanonicalLabels) {
    desktop.addApp(900, "b-app");
    desktop.addApp(901, "Cafe\u0301 b");  // decomposed
    desktop.addApp(902, "Caf\u00e9 a");   // composed
    desktop.addApp(903, "Zed");
    launch();
    for (ProcessID pid : {900, 901, 902, 903}) pin(desktop.addWindow(pid, "", Rect(0, 0, 100, 100)).number);
    std::vector<std::string> listed;
    for (const std::string& title : item().openMenu())
        if (title.starts_with("  ")) listed.push_back(title);
    EXPECT_EQ(listed, (std::vector<std::string>{"  Caf\u00e9 a", "  Cafe\u0301 b", "  Zed", "  b-app"}));
}

TEST_F(StatusMenu, ActionsActOnTheirOwnWindows) {
    launch();
    // With exactly one window pinned the toggle item still pins the window it
    // names, unlike the shortcut's command.
    pin(notes);
    desktop.focusWindow(page);
    ASSERT_TRUE(item().choose("Fissa \u00abZeta page\u00bb"));
    EXPECT_TRUE(app->tracker().isPinned(notes));
    EXPECT_TRUE(app->tracker().isPinned(page));
    // The item names the window it was built for, even when another comes to the front meanwhile.
    item().openMenu();
    const std::size_t toggleRow = 3;
    ASSERT_EQ(item().menu->items[toggleRow].title, "Sblocca \u00abZeta page\u00bb");
    desktop.focusWindow(notes);
    item().menu->perform(toggleRow);
    EXPECT_FALSE(app->tracker().isPinned(page));
    EXPECT_TRUE(app->tracker().isPinned(notes));

    pin(page);
    ASSERT_TRUE(item().choose("  TextEdit \u2014 Notes"));
    EXPECT_FALSE(app->tracker().isPinned(notes));
    EXPECT_TRUE(app->tracker().isPinned(page));

    pin(notes);
    ASSERT_TRUE(item().choose("Sblocca tutte"));
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());

    ASSERT_TRUE(item().choose("Informazioni su Loftwing"));
    ASSERT_TRUE(item().choose("Impostazioni\u2026"));
    EXPECT_EQ(journal, (std::vector<std::string>{"installApplicationMenu", "showAboutWindow", "showSettingsWindow"}));

    ASSERT_TRUE(item().choose("Controlla aggiornamenti"));
    EXPECT_EQ(desktop.openedURLs,
              (std::vector<std::string>{"https://updates.example.org/loftwing-finestra-flottante-mac/"}));

    pin(notes);
    pin(page);
    EXPECT_FALSE(desktop.terminateRequested);
    ASSERT_TRUE(item().choose("Esci da Loftwing"));
    EXPECT_TRUE(app->tracker().pinnedWindows().empty());
    EXPECT_TRUE(overlays.latestFor(page)->hideCount > 0);
    EXPECT_TRUE(desktop.terminateRequested);
}

// A copy that lets clicks through takes none itself: the menu gains a row
// that gives it its clicks back, and only while one does.
TEST_F(StatusMenu, ACopyThatLetsClicksThroughTakesThemAgainFromTheMenu) {
    launch();
    pin(notes);
    pin(page);
    const auto titles = [&] {
        item().openMenu();
        std::vector<std::string> out;
        for (const MenuItem& i : item().menu->items) out.push_back(i.title);
        return out;
    };
    const std::vector<std::string> plain = titles();
    const std::string row = "Riattiva i clic su \u00abSafari \u2014 Zeta page\u00bb";
    EXPECT_EQ(std::find(plain.begin(), plain.end(), row), plain.end());

    overlays.latestFor(page)->options().setClickThrough(true);
    std::vector<std::string> with = titles();
    const auto at = std::find(with.begin(), with.end(), row);
    ASSERT_NE(at, with.end());
    // Right after the pinned windows, before "Sblocca tutte".
    EXPECT_EQ(*(at - 1), "  TextEdit \u2014 Notes");
    EXPECT_EQ(*(at + 2), "Sblocca tutte");
    with.erase(at);
    EXPECT_EQ(with, plain);

    ASSERT_TRUE(item().choose(row));
    EXPECT_FALSE(overlays.latestFor(page)->options().clickThrough());
    EXPECT_TRUE(app->tracker().isPinned(page));
    EXPECT_EQ(titles(), plain);
}

TEST_F(StatusMenu, RowsWithoutTheirKindOfObjectDoNothing) {
    launch();
    pin(notes);
    MenuItem wrong;
    wrong.representedObject = std::string("not a window");
    app->statusMenu().toggleFrontmost(wrong);
    app->statusMenu().unpinMenuItem(wrong);
    wrong.representedObject = static_cast<int>(notes);  // a number of another type
    app->statusMenu().unpinMenuItem(wrong);
    EXPECT_TRUE(app->tracker().isPinned(notes));
}

TEST_F(StatusMenu, UpdatesPageNeedsAHostThatMakesAURL) {
    struct Case {
        std::string host, url;
    } cases[] = {{"loftwing.github.io", "https://loftwing.github.io/loftwing-finestra-flottante-mac/"},
                 {"localhost:8080", "https://localhost:8080/loftwing-finestra-flottante-mac/"},
                 {"", ""},
                 {"bad host", ""},
                 {"evil.org/x?", ""}};
    for (const Case& c : cases) EXPECT_EQ(StatusItemController::updatesURL(c.host), c.url) << c.host;
    desktop.bundle.updatesHost = "no good";
    launch();
    ASSERT_TRUE(item().choose("Controlla aggiornamenti"));
    EXPECT_TRUE(desktop.openedURLs.empty());
}

TEST_F(StatusMenu, IconAndTooltipFollowThePinnedSet) {
    launch();
    EXPECT_EQ(item().autosaveName, "LoftwingStatusItem");
    EXPECT_EQ(item().title, "");
    ASSERT_TRUE(item().image);
    EXPECT_EQ(item().image->symbolName, "pin");
    EXPECT_EQ(item().toolTip, "Loftwing");
    pin(notes);
    EXPECT_EQ(item().image->symbolName, "pin.fill");
    EXPECT_EQ(item().toolTip, "Loftwing \u2014 1 finestre fissate");
    pin(page);
    EXPECT_EQ(item().toolTip, "Loftwing \u2014 2 finestre fissate");
    EXPECT_EQ(item().image->pointSize, 16);
    EXPECT_EQ(item().image->weight, SymbolWeight::Semibold);
    EXPECT_EQ(item().image->accessibilityDescription, "Loftwing");
    app->tracker().unpinAll();
    EXPECT_EQ(item().image->symbolName, "pin");
    EXPECT_EQ(item().toolTip, "Loftwing");
    // A status bar without the symbol shows no image.
    env.statusBar.symbols.clear();
    app->updateIcon();
    EXPECT_FALSE(item().image);
}

TEST_F(StatusMenu, TheIconHasThreeLooks) {
    const Color red{1, 0, 0, 1};
    SimStatusBar& bar = env.statusBar;
    auto icon = [&](const std::optional<Color>& tint, const std::string& name = "pin") {
        return KestrinMenuBarPill::icon(bar, env.defaults, name, 16, SymbolWeight::Semibold, tint, "Loftwing");
    };
    // Template: the bar colours it.
    auto plain = icon(std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isTemplate);
    EXPECT_FALSE(plain->pillSize);
    // Tinted: a fixed colour, never recoloured.
    auto tinted = icon(red);
    ASSERT_TRUE(tinted);
    EXPECT_FALSE(tinted->isTemplate);
    EXPECT_EQ(tinted->glyphColor, red);
    EXPECT_FALSE(tinted->pillSize);
    // The pill, with or without a tint: never a template; 12 points wider and
    // 4 higher than the glyph, at least 22 wide, at most the bar's thickness less 2 high.
    env.defaults.setBool("menuBarPillEnabled", true);
    for (const auto& tint : {std::optional<Color>(), std::optional<Color>(red)}) {
        auto pill = icon(tint);
        ASSERT_TRUE(pill);
        EXPECT_FALSE(pill->isTemplate);
        EXPECT_EQ(pill->glyphColor, tint);
        EXPECT_EQ(pill->pillSize, (Size{28, 20}));
    }
    EXPECT_EQ(KestrinMenuBarPill::pillSize({4, 10}, 24), (Size{22, 14}));
    EXPECT_EQ(KestrinMenuBarPill::pillSize({16, 30}, 24), (Size{28, 22}));
    // An unknown symbol: no image, pill or not.
    EXPECT_FALSE(icon(red, "no.such.symbol"));
    env.defaults.setBool("menuBarPillEnabled", false);
    EXPECT_FALSE(icon(red, "no.such.symbol"));

    const auto dark = KestrinMenuBarPill::colors(true), light = KestrinMenuBarPill::colors(false);
    EXPECT_EQ(dark.pill, (Color{0.85, 0.85, 0.85, 1}));
    EXPECT_EQ(dark.glyph, (Color{0.1, 0.1, 0.1, 1}));
    EXPECT_EQ(light.pill, (Color{0.2, 0.2, 0.2, 0.85}));
    EXPECT_EQ(light.glyph, Color::white(1));
}

TEST_F(StatusMenu, HidingRemovesTheItemAndShowingMakesAFreshOne) {
    launch();
    SimStatusItem* first = &item();
    KestrinStatusItemVisibility::setVisible(env.defaults, env.defaultCenter, "io.github.loftwing.Loftwing", false);
    EXPECT_TRUE(env.defaults.boolForKey(kHiddenKey));
    env.advanceBy(0);
    EXPECT_TRUE(first->removed);
    EXPECT_FALSE(env.statusBar.shown());
    pin(notes);  // the icon update finds no item and does nothing

    KestrinStatusItemVisibility::setVisible(env.defaults, env.defaultCenter, "io.github.loftwing.Loftwing", true);
    env.advanceBy(0);
    ASSERT_EQ(env.statusBar.created.size(), 2u);
    SimStatusItem& second = item();
    EXPECT_NE(&second, first);
    EXPECT_NE(second.menu, first->menu);
    EXPECT_EQ(second.image->symbolName, "pin.fill");
    EXPECT_EQ(second.openMenu().size(), 13u);
}

TEST_F(StatusMenu, LaunchWithTheIconHiddenMakesNoItemUntilReopened) {
    env.defaults.setBool(kHiddenKey, true);
    launch();
    EXPECT_TRUE(env.statusBar.created.empty());
    EXPECT_TRUE(app->applicationShouldHandleReopen(true));
    env.advanceBy(0);
    EXPECT_FALSE(env.defaults.boolForKey(kHiddenKey));
    EXPECT_TRUE(env.statusBar.shown());
}

TEST_F(StatusMenu, VisibilityIsStoredAndAnnouncedOnlyOnAChange) {
    int posted = 0;
    auto observer = env.defaultCenter.addObserver(KestrinStatusItemVisibility::didChangeNotification,
                                                  [&](const Notification&) { ++posted; });
    auto set = [&](bool visible) {
        KestrinStatusItemVisibility::setVisible(env.defaults, env.defaultCenter, "org.example.App", visible);
        env.advanceBy(0);
    };
    EXPECT_EQ(KestrinStatusItemVisibility::key("org.example.App"),
              "KestrinStatusItemVisibility.Hidden.org.example.App");
    EXPECT_EQ(KestrinStatusItemVisibility::key(""), "KestrinStatusItemVisibility.Hidden.unknown");
    set(true);
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(env.defaults.objectForKey("KestrinStatusItemVisibility.Hidden.org.example.App"));
    set(false);
    set(false);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(KestrinStatusItemVisibility::isVisible(env.defaults, "org.example.App"));
    KestrinStatusItemVisibility::handleReopen(env.defaults, env.defaultCenter, "org.example.App");
    env.advanceBy(0);
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(KestrinStatusItemVisibility::isVisible(env.defaults, "org.example.App"));
}

TEST_F(StatusMenu, SettingsSectionsStoreTheirSwitches) {
    int rebuilt = 0;
    env.defaults.setBool("menuBarPillEnabled", true);
    MenuBarPillSettings pill(env.defaults, [&] { ++rebuilt; });
    EXPECT_TRUE(pill.enabled());
    pill.setEnabled(true);
    EXPECT_EQ(rebuilt, 0);
    pill.setEnabled(false);
    EXPECT_FALSE(env.defaults.boolForKey("menuBarPillEnabled"));
    EXPECT_EQ(rebuilt, 1);

    MenuBarVisibilitySettings visibility(env.defaults, env.defaultCenter, desktop);
    EXPECT_TRUE(visibility.isShown());
    EXPECT_TRUE(visibility.showIcon());
    EXPECT_FALSE(visibility.showsHint());
    visibility.setShowIcon(false);
    EXPECT_TRUE(env.defaults.boolForKey(kHiddenKey));
    EXPECT_TRUE(visibility.showsHint());
    EXPECT_EQ(visibility.hint(), "Per ripristinare l\u2019icona, riapri Loftwing dalla cartella Applicazioni.");
    desktop.bundle.name.clear();
    desktop.osVersion = {26, 0, 0};
    MenuBarVisibilitySettings unnamed(env.defaults, env.defaultCenter, desktop);
    EXPECT_FALSE(unnamed.showIcon());
    EXPECT_FALSE(unnamed.isShown());
    EXPECT_EQ(unnamed.hint(), "Per ripristinare l\u2019icona, riapri l\u2019app dalla cartella Applicazioni.");
}

}  // namespace
