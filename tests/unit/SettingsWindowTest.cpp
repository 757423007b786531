// The settings window's host and the About window on the simulated desktop:
// the size rules, the clamp after a display change, the scroll and focus
// rule, centring, launch at login and the version rows.
#include "SimFixture.h"
#include "backends/sim/shell/SimAppWindow.h"
#include "backends/sim/shell/SimLoginItem.h"
#include "kestrin/L10n.h"
#include "kestrin/windows/KestrinAboutView.h"
#include "kestrin/windows/KestrinApplicationMenu.h"
#include "kestrin/windows/KestrinSettingsMetrics.h"
#include "kestrin/windows/KestrinSettingsView.h"
#include "kestrin/windows/KestrinSettingsWindowSizer.h"
#include "kestrin/windows/KestrinWindowHelper.h"

#include <clocale>
#include <cstdlib>

using namespace loftwing;
using loftwing::test::SimFixture;

namespace {

// A content of one section whose text a test can read back.
struct OneSection : KestrinSettingsSections {
    std::string header;
    explicit OneSection(std::string h) : header(std::move(h)) {}
    std::vector<FormSection> sections() override {
        FormRow row;
        row.kind = FormRow::Kind::Caption;
        row.text = "contenuto " + header;
        return {FormSection{header, {row}}};
    }
};

struct Windows : SimFixture {
    SimAppWindowFactory factory{env.loop, desktop};
    SimLoginItem loginItem;
    KestrinWindowSlots windowSlots{env.loop, desktop, desktop, env.defaultCenter, desktop, factory, &loginItem};

    std::shared_ptr<SimAppWindow> open(const std::string& name = "Loftwing", bool launchAtLogin = true) {
        KestrinSettingsView::showWindow(windowSlots, name, launchAtLogin,
                                        [name] { return std::make_shared<OneSection>("sezione " + name); });
        return std::static_pointer_cast<SimAppWindow>(windowSlots.settingsWindow);
    }
};

}  // namespace

TEST(SettingsMetrics, ContentSizeKeepsWithinTheScreenAndAboveTheMinimum) {
    const Screen screen{Rect(0, 0, 1440, 900), 1.0};
    Screen withPanel = screen;
    withPanel.visibleFrame = Rect(0, 0, 1440, 860);
    const Screen tiny{Rect(0, 0, 400, 300), 1.0};
    struct Case {
        const char* what;
        Size fitting;
        std::optional<Screen> screen;
        double chrome;
        Size expected;
    } cases[] = {
        {"small content gets the minimum", {100, 50}, screen, 28, {420, 400}},
        {"content that fits keeps its size", {600, 500}, screen, 28, {600, 500}},
        {"tall content: 0.8 of the height less the title bar", {600, 2000}, screen, 28, {600, 0.8 * 900 - 28}},
        {"wide content: 0.8 of the width", {3000, 500}, screen, 28, {0.8 * 1440, 500}},
        {"the visible frame, not the whole screen", {600, 2000}, withPanel, 28, {600, 0.8 * 860 - 28}},
        {"no screen: 960 x 720 less the title bar", {3000, 3000}, std::nullopt, 28, {960, 720 - 28}},
        {"a tiny screen never goes below the minimum", {3000, 3000}, tiny, 28, {420, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KestrinSettingsMetrics::contentSize(c.fitting, c.screen, c.chrome), c.expected);
    }
}

TEST_F(Windows, FirstShowBuildsTheWindowAndLaterShowsBringTheSameOneBack) {
    auto w = open("Loftwing");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title(), "Loftwing \u2014 Impostazioni");
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(desktop.activations.size(), 1u);
    EXPECT_EQ(w->sectionHeaders(), (std::vector<std::string>{"sezione Loftwing", "Generali", "Informazioni"}));
    EXPECT_EQ(w->texts(),
              (std::vector<std::string>{"contenuto sezione Loftwing", "Apri all\u2019accesso", "Versione", "1.2.3"}));

    // "Fine" closes it; it is kept, and a second call with other arguments
    // shows the same window with its content, brought to the current desktop.
    ASSERT_TRUE(w->press("Fine"));
    EXPECT_FALSE(w->visible);
    w->journal.clear();
    open("Altro", false);
    EXPECT_EQ(windowSlots.settingsWindow, w);
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(w->title(), "Loftwing \u2014 Impostazioni");
    EXPECT_EQ(w->sectionHeaders().front(), "sezione Loftwing");
    EXPECT_EQ(w->journal,
              (std::vector<std::string>{"setMovesToActiveSpace true", "makeKeyAndOrderFront movesToActiveSpace=true"}));
    env.advanceBy(0);
    EXPECT_FALSE(w->movesToActiveSpace);  // afterwards it stays where it is, like any window
    EXPECT_EQ(desktop.activations.size(), 2u);

    // Shown while visible: only brought to the front.
    w->journal.clear();
    open();
    EXPECT_EQ(w->journal, (std::vector<std::string>{"makeKeyAndOrderFront movesToActiveSpace=false"}));
}

TEST_F(Windows, WithoutLaunchAtLoginTheFormHasNoGeneralSection) {
    auto w = open("Loftwing", false);
    EXPECT_EQ(w->sectionHeaders(), (std::vector<std::string>{"sezione Loftwing", "Informazioni"}));
}

TEST_F(Windows, TheWindowIsSizedToItsCapsAndCentredOnTheScreenUnderThePointer) {
    desktop.screenList = {Screen{Rect(0, 0, 1440, 900), 1.0}, Screen{Rect(1440, 100, 1024, 600), 1.0}};
    factory.mouse = {1600, 300};  // on the second screen
    factory.nextFittingSize = {500, 2000};
    auto w = open();
    EXPECT_EQ(w->contentSize(), (Size{500, 0.8 * 600 - 28}));
    const Rect f = w->frame();
    EXPECT_DOUBLE_EQ(f.midX(), 1440 + 512);
    EXPECT_DOUBLE_EQ(f.midY(), 100 + 300);
    EXPECT_FALSE(w->centred);
}

TEST_F(Windows, CentringUsesThePointersScreenElseTheMainScreenElseTheWindowSystem) {
    desktop.screenList = {Screen{Rect(0, 0, 1000, 800), 1.0}, Screen{Rect(1000, 0, 600, 400), 1.0}};
    SimAppWindow w(env.loop, desktop, 20, {301, 201}, std::nullopt, std::nullopt);
    factory.mouse = {1200, 100};
    KestrinWindowHelper::centreOnActiveDisplay(windowSlots, w);
    EXPECT_EQ(w.frame().origin, (Point{1300 - 301.0 / 2, 200 - 221.0 / 2}));  // not rounded

    factory.mouse = {-50, -50};  // under no screen: the main screen
    KestrinWindowHelper::centreOnActiveDisplay(windowSlots, w);
    EXPECT_EQ(w.frame().origin, (Point{500 - 301.0 / 2, 400 - 221.0 / 2}));

    desktop.screenList.clear();
    KestrinWindowHelper::centreOnActiveDisplay(windowSlots, w);
    EXPECT_TRUE(w.centred);
}

TEST_F(Windows, WithNoScreenTheContentIsCappedAt960By720LessTheTitleBar) {
    desktop.screenList.clear();
    factory.nextFittingSize = {2000, 2000};
    auto w = open();
    EXPECT_EQ(w->contentSize(), (Size{960, 720 - 28}));
    EXPECT_TRUE(w->centred);
}

TEST_F(Windows, AfterOpeningTheFormIsAtItsTopWithNoControlFocused) {
    auto w = open();
    const TimePoint opened = env.loop.now();
    env.advanceBy(1);
    ASSERT_EQ(w->focusClearedAt.size(), 3u);
    EXPECT_DOUBLE_EQ(w->focusClearedAt[0] - opened, 0);
    EXPECT_DOUBLE_EQ(w->focusClearedAt[1] - opened, 0.05);
    EXPECT_DOUBLE_EQ(w->focusClearedAt[2] - opened, 0.25);
    EXPECT_EQ(w->scrollY, 0);
    EXPECT_FALSE(w->focusedControl);
}

TEST_F(Windows, ADisplayChangeShrinksTheWindowAndPullsItBackInside) {
    factory.nextFittingSize = {900, 1000};
    auto w = open();
    ASSERT_EQ(w->contentSize(), (Size{900, 0.8 * 900 - 28}));
    // The screen becomes smaller: the caps shrink and the window, now hanging
    // over the right and top edges, comes back inside.
    desktop.screenList = {Screen{Rect(0, 0, 1024, 600), 1.0}};
    w->setFrameOrigin({700, 400});
    env.defaultCenter.post({ApplicationNotification::DidChangeScreenParameters, std::nullopt});
    env.advanceBy(0);
    EXPECT_EQ(w->contentSize(), (Size{0.8 * 1024, 0.8 * 600 - 28}));
    EXPECT_DOUBLE_EQ(w->frame().maxX(), 1024);
    EXPECT_DOUBLE_EQ(w->frame().maxY(), 600);

    // Moving to another screen re-clamps too.
    desktop.screenList = {Screen{Rect(0, 0, 1440, 900), 1.0}, Screen{Rect(1440, 0, 800, 500), 1.0}};
    w->setFrameOrigin({1500, 10});
    w->onScreenChanged();
    env.advanceBy(0);
    EXPECT_EQ(w->contentSize(), (Size{0.8 * 800, 400}));  // 0.8 x 500 less the title bar is below the minimum
    EXPECT_GE(w->frame().minX(), 1440);
    EXPECT_LE(w->frame().maxX(), 2240);
}

TEST_F(Windows, AWindowLargerThanTheVisibleFrameAlignsWithItsRightAndTopEdges) {
    desktop.screenList = {Screen{Rect(0, 0, 1000, 500), 1.0}};
    auto w = std::make_shared<SimAppWindow>(env.loop, desktop, 28, Size{420, 400}, std::nullopt, std::nullopt);
    w->setFrame(Rect(-100, -100, 1200, 700));  // more than the screen
    auto sizer = KestrinSettingsWindowSizer::init(windowSlots, w);
    // The content stays at its minimum, still larger than the screen is high.
    w->fitting = {420, 400};
    desktop.screenList = {Screen{Rect(0, 0, 400, 300), 1.0}};
    sizer->clamp();
    EXPECT_EQ(w->contentSize(), (Size{420, 400}));
    EXPECT_DOUBLE_EQ(w->frame().maxX(), 400);
    EXPECT_DOUBLE_EQ(w->frame().maxY(), 300);

    // Without its window the sizer does nothing, and once it is gone no
    // display change reaches it.
    w.reset();
    sizer->clamp();
    sizer.reset();
    env.defaultCenter.post({ApplicationNotification::DidChangeScreenParameters, std::nullopt});
    env.advanceBy(0);
    EXPECT_EQ(env.defaultCenter.observerCount(ApplicationNotification::DidChangeScreenParameters), 0u);
}

TEST_F(Windows, LaunchAtLoginShowsTheRealStateAfterEveryChange) {
    loginItem.enabled = true;
    auto w = open();
    EXPECT_EQ(w->toggleState("Apri all\u2019accesso"), true);  // read when the view is built
    ASSERT_TRUE(w->toggle("Apri all\u2019accesso", false));
    EXPECT_FALSE(loginItem.enabled);
    EXPECT_EQ(w->toggleState("Apri all\u2019accesso"), false);
    ASSERT_TRUE(w->toggle("Apri all\u2019accesso", false));  // no change: nothing asked
    EXPECT_EQ(loginItem.requests, 1);

    // A refused change: the toggle goes back to what the system says.
    loginItem.refuses = true;
    ASSERT_TRUE(w->toggle("Apri all\u2019accesso", true));
    EXPECT_EQ(w->toggleState("Apri all\u2019accesso"), false);
    loginItem.enabled = true;  // a refused removal of an entry that stays
    w->toggle("Apri all\u2019accesso", true);
    EXPECT_EQ(w->toggleState("Apri all\u2019accesso"), true);
    ASSERT_TRUE(w->toggle("Apri all\u2019accesso", false));
    EXPECT_EQ(w->toggleState("Apri all\u2019accesso"), true);
}

TEST_F(Windows, TheVersionRowsOfBothWindows) {
    struct Case {
        std::string version;
        std::string settingsRow;
        std::string aboutLine;
    } cases[] = {{"1.2.3", "1.2.3", "Versione 1.2.3"}, {"", "\u2014", "Versione 1.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        desktop.bundle.shortVersion = c.version;
        KestrinWindowSlots fresh{env.loop, desktop, desktop, env.defaultCenter, desktop, factory, &loginItem};
        KestrinSettingsView::showWindow(fresh, "Loftwing", true, nullptr);
        auto settings = std::static_pointer_cast<SimAppWindow>(fresh.settingsWindow);
        EXPECT_EQ(settings->texts().back(), c.settingsRow);
        KestrinAboutView::showWindow(fresh, "Loftwing");
        auto about = std::static_pointer_cast<SimAppWindow>(fresh.aboutWindow);
        EXPECT_EQ(about->about->versionLine, c.aboutLine);
    }
}

TEST_F(Windows, TheAboutWindowIsMadeOnceAndComesBackToTheCurrentDesktop) {
    factory.nextFittingSize = {300, 260};
    KestrinAboutView::showWindow(windowSlots, "Loftwing");
    auto about = std::static_pointer_cast<SimAppWindow>(windowSlots.aboutWindow);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title(), "Informazioni su Loftwing");
    EXPECT_EQ(about->contentSize(), (Size{300, 260}));  // its own size, no caps
    EXPECT_EQ(about->texts(),
              (std::vector<std::string>{"Loftwing", "Versione 1.2.3", "Realizzato per Marrowby",
                                        "Una finestra flottante ridimensionabile per le tue app.", "Chiudi"}));
    EXPECT_TRUE(about->visible);
    ASSERT_TRUE(about->press("Chiudi"));
    about->journal.clear();
    KestrinAboutView::showWindow(windowSlots, "Altro");
    EXPECT_EQ(windowSlots.aboutWindow, about);
    EXPECT_EQ(about->title(), "Informazioni su Loftwing");
    EXPECT_EQ(about->journal,
              (std::vector<std::string>{"setMovesToActiveSpace true", "makeKeyAndOrderFront movesToActiveSpace=true"}));
    env.advanceBy(0);
    EXPECT_FALSE(about->movesToActiveSpace);
}

TEST_F(Windows, TheFixedTextsAreTheirOwnLocalisationKeys) {
    setenv("LANGUAGE", "it", 1);
    setlocale(LC_MESSAGES, "C.UTF-8");
    L10n::setResourceDirectory(std::string(LOFTWING_TEST_RESOURCES) + "/locale");
    auto w = open();
    L10n::setResourceDirectory("");
    // The fixture table translates "Fine"; the other texts have no entry and stay as written.
    EXPECT_EQ(w->form->doneButton, "Fatto");
    EXPECT_EQ(w->sectionHeaders().back(), "Informazioni");
    EXPECT_EQ(w->title(), "Loftwing \u2014 Impostazioni");  // titles are not looked up
}

TEST_F(Windows, TheApplicationMenuQuitsByNameAndCarriesTheEditCommands) {
    const auto menus = KestrinApplicationMenu::menus(desktop);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].title, "");
    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_EQ(menus[0].items[0].title, "Esci da Loftwing");
    EXPECT_EQ(menus[0].items[0].action, "terminate:");
    EXPECT_EQ(menus[0].items[0].key, 'q');
    EXPECT_EQ(menus[1].title, "Modifica");
    std::string layout;
    for (const auto& item : menus[1].items)
        layout += item.isSeparator() ? std::string("| ") : item.title + "=" + item.action + item.key + " ";
    EXPECT_EQ(layout, "Annulla=undo:z Ripeti=redo:Z | Taglia=cut:x Copia=copy:c Incolla=paste:v | "
                      "Seleziona tutto=selectAll:a ");
    desktop.bundle.name = "";  // no package name: the process's
    desktop.selfName = "loftwing-bin";
    EXPECT_EQ(KestrinApplicationMenu::quitItem(desktop).title, "Esci da loftwing-bin");
}
