// The settings and About windows on a real X server, in the test's process
// with the program's own parts (delegate, real copies, key grab, Qt windows),
// driven with real input through XTest.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "backends/posix/UserLanguage.h"
#include "backends/x11/connection/XReply.h"
#include "backends/x11/input/X11KeyGrabber.h"
#include "backends/x11/panel/X11Panel.h"
#include "kestrin/L10n.h"
#include "kestrin/windows/KestrinSettingsMetrics.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "loftwing/overlay/WindowOverlayFactory.h"
#include "loftwing/pins/WindowDetector.h"
#include "program/X11SettingsWindows.h"
#include "program/X11ShellParts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace loftwing::desktop {
namespace {

constexpr const char* kSettingsTitle = "Loftwing \u2014 Impostazioni";

class SettingsWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        shellParts = std::make_unique<X11ShellParts>(env->log());
        overlays = std::make_unique<WindowOverlayFactory>(rt());
        delegate = AppDelegate::create(rt(), *overlays, *shellParts);
        delegate->applicationDidFinishLaunching();
        // The icon as the program finds it beside itself in the build folder.
        windows = std::make_unique<X11SettingsWindows>(*env, *shellParts, delegate,
                                                       QStringList{QStringLiteral(LOFTWING_BINARY_DIR "/share")});
    }
    void TearDown() override {
        windows.reset();
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        overlays.reset();
        shellParts.reset();
        DesktopTest::TearDown();
    }
    QWidget* settingsWidget() {
        auto* w = dynamic_cast<QtAppWindow*>(windows->windowSlots.settingsWindow.get());
        return w ? w->widget() : nullptr;
    }
    // Our window's X id once the window manager has it on screen.
    xcb_window_t shown(QWidget* widget, const std::string& title) {
        if (!widget) return XCB_WINDOW_NONE;
        EXPECT_EQ(widget->windowTitle().toStdString(), title);
        const auto id = static_cast<xcb_window_t>(widget->winId());
        return waitFor([&] { return session->isViewable(id) && session->clientRect(id).has_value(); })
                   ? id
                   : xcb_window_t{XCB_WINDOW_NONE};
    }
    // Waits until the window is drawn on screen: its background in its
    // corner and, for the About window, its divider line in the middle.
    // The places are read again at each look: the window manager may still
    // move the window after it was shown.
    bool painted(QWidget* widget) {
        const std::uint32_t background = widget->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
        QWidget* divider = widget->findChild<QWidget*>("aboutDivider");
        return waitFor([&] {
            const QPoint corner = widget->mapToGlobal(QPoint(6, 6));
            const QPoint line = divider ? divider->mapToGlobal(divider->rect().center()) : corner;
            return session->pixel(corner.x(), corner.y()) == background &&
                   (!divider || session->pixel(line.x(), line.y()) != background);
        });
    }
    // Opens the About window through the shell parts; its X id once on screen.
    xcb_window_t showAbout(QtAppWindow*& about) {
        shellParts->showAboutWindow();
        about = dynamic_cast<QtAppWindow*>(windows->windowSlots.aboutWindow.get());
        return about ? shown(about->widget(), "Informazioni su Loftwing") : xcb_window_t{XCB_WINDOW_NONE};
    }
    // Shows the settings and About windows and checks what they ask of the
    // window manager, and that it offers none of these actions on them.
    void expectFixedSizeWindowsRefuse(const std::vector<const char*>& refused);
    std::optional<std::uint32_t> cardinal(xcb_window_t w, const char* name) {
        xcb_connection_t* c = session->connection();
        const XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, session->atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || xcb_get_property_value_length(r.get()) != 4) return std::nullopt;
        return *static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
    }
    template <class T>
    T* child(QWidget* top, const QString& name) {
        return top ? top->findChild<T*>(name) : nullptr;
    }
    // Started just after the settings window is shown: true once the window
    // has put its form back at the top for the last time (a timer with the
    // window's last delay, started after the window's own, fires after it).
    std::shared_ptr<bool> formSettledWatch() {
        auto settled = std::make_shared<bool>(false);
        rt().mainLoop.after(KestrinSettingsMetrics::scrollSettleDelays.back(), [settled] { *settled = true; });
        return settled;
    }
    // Scrolls a row near the form's end into view once the form has settled;
    // a click before that may land on another row.
    bool scrollIntoView(xcb_window_t w, const std::shared_ptr<bool>& formSettled, QWidget* row) {
        if (!waitFor([&] { return *formSettled; }) || !settle(w)) return false;
        settingsWidget()->findChild<QScrollArea*>("settingsScroll")->ensureWidgetVisible(row);
        return waitFor([&] { return row->visibleRegion().boundingRect().contains(row->rect().center()); });
    }
    // Clicks the middle of a widget, as a person would.
    void clickOn(QWidget* w) {
        ASSERT_TRUE(w);
        const QPoint p = w->mapToGlobal(w->rect().center());
        session->click(p.x(), p.y());
    }
    std::string autostartPath() {
        return dir + "/config/autostart/" + rt().system.mainBundle().identifier + ".desktop";
    }

    // Made once the environment's log exists.
    std::unique_ptr<X11ShellParts> shellParts;
    std::unique_ptr<WindowOverlayFactory> overlays;
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<X11SettingsWindows> windows;
};

TEST_F(SettingsWindowTest, OpensCentredAtItsSizeAndClosesWithEscape) {
    session->movePointer(300, 300);
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    QWidget* widget = settingsWidget();
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());  // not resizable
    ASSERT_TRUE(waitFor([&] { return session->clientRect(w).has_value(); }));
    const auto r = *session->clientRect(w);
    EXPECT_LE(r.height, 0.8 * 1024);
    EXPECT_GE(r.width, 420);
    EXPECT_NEAR(r.x + r.width / 2.0, 640, 2);
    ASSERT_TRUE(painted(settingsWidget()));
    saveScreenshot("settings-1280x1024");

    ASSERT_TRUE(focus(w));
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(w); }));
    // Shown again: the same window (closing let its X window go; Qt makes a new one).
    shellParts->showSettingsWindow();
    EXPECT_EQ(settingsWidget(), widget);
    EXPECT_NE(shown(widget, kSettingsTitle), XCB_WINDOW_NONE);
}

TEST_F(SettingsWindowTest, TheFormIsNeverCutOffAtTheRight) {
    shellParts->showSettingsWindow();
    ASSERT_NE(shown(settingsWidget(), kSettingsTitle), XCB_WINDOW_NONE);
    auto* area = child<QScrollArea>(settingsWidget(), "settingsScroll");
    ASSERT_TRUE(area);
    // Once styled on screen, the widest row fits beside the scroll bar.
    EXPECT_TRUE(waitFor([&] { return area->viewport()->width() >= area->widget()->minimumSizeHint().width(); }));
}

TEST_F(SettingsWindowTest, AWindowShownAgainComesToTheCurrentDesktop) {
    shellParts->showSettingsWindow();
    QWidget* widget = settingsWidget();
    const xcb_window_t first = shown(widget, kSettingsTitle);
    ASSERT_NE(first, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(first));
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !widget->isVisible(); }));
    ASSERT_TRUE(session->xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(waitFor([&] { return cardinal(session->root(), "_NET_CURRENT_DESKTOP") == 1u; }));
    shellParts->showSettingsWindow();
    const xcb_window_t again = shown(widget, kSettingsTitle);
    ASSERT_NE(again, XCB_WINDOW_NONE);
    EXPECT_EQ(cardinal(again, "_NET_WM_DESKTOP"), 1u);
}

TEST_F(SettingsWindowTest, ANewRateAndAllDesktopsReachEveryRunningCopyAtOnce) {
    // Beside the settings window, not under it: copies over our active
    // window step behind it and stop.
    Client a = startFixture("copy-a", {"--geometry", "200x150+10+40"});
    Client b = startFixture("copy-b", {"--geometry", "200x150+1060+40"});
    delegate->tracker().pin(ForeignWindow{a.window, a.pid, "LwFixture", "copy-a"});
    delegate->tracker().pin(ForeignWindow{b.window, b.pid, "LwFixture", "copy-b"});
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_TRUE(focus(w));  // neither real window is in front: both copies stream
    const std::string startA = "overlay: stream starting wid=" + std::to_string(a.window) + " maxFPS=30.0";
    const std::string startB = "overlay: stream starting wid=" + std::to_string(b.window) + " maxFPS=30.0";
    ASSERT_TRUE(waitForLogMessage(startA, 30));
    ASSERT_TRUE(waitForLogMessage(startB, 30));

    // The picker, with the keyboard as a person would: open it, the last rate, take it.
    auto* picker = child<QComboBox>(settingsWidget(), "picker:Frequenza massima di aggiornamento");
    clickOn(picker);
    // The keys go to the open list, not to whatever has the focus before it opens.
    ASSERT_TRUE(waitFor([&] { return picker->view()->isVisible(); }));
    ASSERT_TRUE(session->xdotool({"key", "End", "Return"}));
    ASSERT_TRUE(waitForLogMessage("overlay: stream reconfigured wid=" + std::to_string(a.window) + " maxFPS=60.0", 30));
    ASSERT_TRUE(waitForLogMessage("overlay: stream reconfigured wid=" + std::to_string(b.window) + " maxFPS=60.0", 30));
    const auto lines = logMessages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("overlay: stream starting", 0) == 0; }),
              2);  // neither restarted
    EXPECT_EQ(rt().defaults.doubleForKey("captureRate"), 60);

    // Every copy follows to another desktop.
    auto* box = child<QCheckBox>(settingsWidget(), "toggle:Mostra su tutte le Scrivanie");
    ASSERT_TRUE(box);
    clickOn(box);
    ASSERT_TRUE(waitFor([&] { return rt().defaults.boolForKey("pinToAllSpaces"); }));
    ASSERT_TRUE(session->xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(waitFor([&] { return cardinal(session->root(), "_NET_CURRENT_DESKTOP") == 1u; }));
    ASSERT_TRUE(settle());
    for (const auto& [id, overlay] : delegate->tracker().overlays()) {
        auto* panel = dynamic_cast<X11Panel*>(&std::dynamic_pointer_cast<WindowOverlay>(overlay)->panel());
        ASSERT_TRUE(panel);
        EXPECT_TRUE(session->isViewable(panel->window())) << id;
    }
}

// The desktop's accessibility kept on for the next sessions: its box, off
// at first, stores the setting each time it is clicked, as a person clicks it.
TEST_F(SettingsWindowTest, TheAccessibilityBoxStoresTheSettingForTheNextSessions) {
    shellParts->showSettingsWindow();
    const auto formSettled = formSettledWatch();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(w));
    auto* box = child<QCheckBox>(settingsWidget(), "toggle:Lascia attiva l\u2019accessibilit\u00e0 del desktop");
    ASSERT_TRUE(box);
    ASSERT_TRUE(scrollIntoView(w, formSettled, box));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(rt().defaults.objectForKey("keepDesktopAccessibilityOn"));
    for (bool on : {true, false}) {
        clickOn(box);
        EXPECT_TRUE(waitFor([&] { return rt().defaults.boolForKey("keepDesktopAccessibilityOn") == on; })) << on;
        EXPECT_TRUE(waitFor([&] { return box->isChecked() == on; })) << on;
        if (on) {
            ASSERT_TRUE(painted(settingsWidget()));
            saveScreenshot("settings-accessibility-kept");
        }
    }
}

TEST_F(SettingsWindowTest, CopiesStepBehindOurActiveWindowAndComeBackWhenItGoes) {
    // a where the settings window comes (the middle of the screen), b beside it.
    Client a = startFixture("covered-a", {"--geometry", "400x300+440+360"});
    Client b = startFixture("other-b", {"--geometry", "200x150+1060+40"});
    delegate->tracker().pin(ForeignWindow{a.window, a.pid, "LwFixture", "covered-a"});
    ASSERT_EQ(delegate->tracker().overlays().size(), 1u);
    auto* panel = dynamic_cast<X11Panel*>(
        &std::dynamic_pointer_cast<WindowOverlay>(delegate->tracker().overlays().begin()->second)->panel());
    ASSERT_TRUE(panel);
    const xcb_window_t copy = panel->window();
    xcb_connection_t* c = session->connection();
    // The copy is shown and above that root child (a frame).
    auto copyAbove = [&](xcb_window_t topLevel) {
        return session->isViewable(copy) && stackIndex(c, copy) > stackIndex(c, topLevel);
    };
    // Unmapped, or beneath that root child.
    auto copyBelow = [&](xcb_window_t topLevel) {
        return !session->isViewable(copy) || stackIndex(c, copy) < stackIndex(c, topLevel);
    };
    // How often the copy was sent behind: the window manager raising our
    // window puts it over the copy for a moment anyway; the copy must step
    // behind it, not be put on top again at the next reassertion.
    const std::string behind = "overlay: sendBehind wid=" + std::to_string(a.window);
    auto timesBehind = [&] {
        const auto lines = logMessages();
        return std::count(lines.begin(), lines.end(), behind);
    };
    ASSERT_TRUE(focusForeign(b.window));
    ASSERT_TRUE(waitFor([&] { return copyAbove(session->topLevelOf(b.window)); }));
    const auto before = timesBehind();

    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(w));
    ASSERT_TRUE(waitFor([&] { return timesBehind() >= before + 1; }));
    EXPECT_TRUE(waitFor([&] { return copyBelow(session->topLevelOf(w)); }));
    EXPECT_EQ(session->activeWindow(), w);  // the copy took nothing from it

    // Another window takes the focus (from a taskbar: ours may cover it):
    // the copy is back on top of everything.
    session->requestActivate(b.window);
    ASSERT_TRUE(waitFor([&] {
        auto front = WindowDetector::getFrontmostForeignWindow(rt());
        return session->activeWindow() == b.window && front && front->windowID == b.window;
    }));
    ASSERT_TRUE(waitFor([&] { return copyAbove(session->topLevelOf(b.window)) && copyAbove(session->topLevelOf(w)); }));

    // Ours active again, then closed: the focus goes back to the other
    // window, and the copy comes back on top.
    ASSERT_TRUE(focus(w));
    ASSERT_TRUE(waitFor([&] { return timesBehind() >= before + 2; }));
    EXPECT_TRUE(waitFor([&] { return copyBelow(session->topLevelOf(w)); }));
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(w); }));
    ASSERT_TRUE(waitFor([&] { return session->activeWindow() == b.window; }));
    EXPECT_TRUE(waitFor([&] { return copyAbove(session->topLevelOf(b.window)); }));

    // The same for the About window.
    QtAppWindow* about = nullptr;
    const xcb_window_t aboutId = showAbout(about);
    ASSERT_NE(aboutId, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(aboutId));
    ASSERT_TRUE(waitFor([&] { return timesBehind() >= before + 3; }));
    EXPECT_TRUE(waitFor([&] { return copyBelow(session->topLevelOf(aboutId)); }));
}

// What our fixed-size windows ask of the window manager, and what it then
// allows: closing and moving, never resizing or maximising, and on window
// managers that take the Motif hints' functions, no minimising either.
// Openbox (3.6.1) takes the size and the Motif hints' resize and move
// functions but keeps minimising, and draws the minimise and maximise
// buttons on every decorated window whatever it asks: as a normal window, a
// dialog (transient or not, modal or not) or a utility window, with or
// without the Motif hints (measured); only a window without a title bar
// goes without them there. Xfwm4 draws neither button.
void SettingsWindowTest::expectFixedSizeWindowsRefuse(const std::vector<const char*>& refused) {
    xcb_connection_t* c = session->connection();
    auto property = [&](xcb_window_t w, const char* name) {
        const XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, session->atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
        std::vector<std::uint32_t> values;
        if (!r || r->format != 32) return values;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        values.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
        return values;
    };
    auto check = [&](xcb_window_t w, const char* which) {
        SCOPED_TRACE(which);
        // WM_NORMAL_HINTS: flags, x, y, width, height, min w h, max w h, ...
        const auto hints = property(w, "WM_NORMAL_HINTS");
        ASSERT_GE(hints.size(), 9u);
        constexpr std::uint32_t kMinSize = 16, kMaxSize = 32;
        EXPECT_EQ(hints[0] & (kMinSize | kMaxSize), kMinSize | kMaxSize);
        EXPECT_EQ(hints[5], hints[7]);
        EXPECT_EQ(hints[6], hints[8]);
        const auto rect = session->clientRect(w);
        ASSERT_TRUE(rect);
        EXPECT_EQ(hints[5], static_cast<std::uint32_t>(rect->width));
        EXPECT_EQ(hints[6], static_cast<std::uint32_t>(rect->height));
        // _MOTIF_WM_HINTS: flags, functions, decorations: closing and moving
        // (and the resize function Qt always adds, which the size hints
        // override), a title and a border; neither minimise nor maximise.
        const auto motif = property(w, "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
        constexpr std::uint32_t kFuncAll = 1, kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32;
        constexpr std::uint32_t kDecorAll = 1, kDecorMinimise = 32, kDecorMaximise = 64;
        EXPECT_EQ(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
        EXPECT_EQ(motif[1] & (kFuncAll | kFuncMinimise | kFuncMaximise), 0u);
        EXPECT_NE(motif[1] & kFuncClose, 0u);
        EXPECT_EQ(motif[2] & (kDecorAll | kDecorMinimise | kDecorMaximise), 0u);
        // What the window manager then allows: closing and moving, nothing that changes the size.
        auto allowed = [&] { return property(w, "_NET_WM_ALLOWED_ACTIONS"); };
        ASSERT_TRUE(waitFor([&] { return !allowed().empty(); }));
        const auto actions = allowed();
        auto has = [&](const char* name) {
            return std::find(actions.begin(), actions.end(), session->atom(name)) != actions.end();
        };
        EXPECT_TRUE(has("_NET_WM_ACTION_CLOSE"));
        EXPECT_TRUE(has("_NET_WM_ACTION_MOVE"));
        for (const char* action : refused) EXPECT_FALSE(has(action)) << action;
    };
    shellParts->showSettingsWindow();
    const xcb_window_t settings = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(settings, XCB_WINDOW_NONE);
    check(settings, "settings");
    ASSERT_TRUE(painted(settingsWidget()));
    saveScreenshot("settings-title-bar-" + nameOf(windowManager()));
    QtAppWindow* about = nullptr;
    const xcb_window_t aboutId = showAbout(about);
    ASSERT_NE(aboutId, XCB_WINDOW_NONE);
    check(aboutId, "about");
    ASSERT_TRUE(painted(about->widget()));
    saveScreenshot("about-title-bar-" + nameOf(windowManager()));
}

TEST_F(SettingsWindowTest, FixedSizeWindowsAskForNeitherMinimiseNorMaximise) {
    expectFixedSizeWindowsRefuse(
        {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"});
}

class SettingsWindowOnXfwm4Test : public SettingsWindowTest {
protected:
    WindowManager windowManager() const override { return WindowManager::Xfwm4; }
};

TEST_F(SettingsWindowOnXfwm4Test, FixedSizeWindowsCanBeNeitherMinimisedNorMaximised) {
    expectFixedSizeWindowsRefuse({"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                  "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"});
}

TEST_F(SettingsWindowTest, TheAboutWindowShowsTheApplicationsIcon) {
    QtAppWindow* about = nullptr;
    const xcb_window_t w = showAbout(about);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    // In the window: an image of the icon's size, drawn on screen.
    QLabel* image = nullptr;
    for (QLabel* l : about->widget()->findChildren<QLabel*>())
        if (!l->pixmap().isNull()) image = l;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixmap().size(), QSize(64, 64));
    // The window's corner in its background and the image's middle not,
    // wherever the window manager has the window by then.
    const std::uint32_t background = about->widget()->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    EXPECT_TRUE(waitFor([&] {
        const QPoint corner = about->widget()->mapToGlobal(QPoint(6, 6));
        const QPoint middle = image->mapToGlobal(image->rect().center());
        return session->pixel(corner.x(), corner.y()) == background &&
               session->pixel(middle.x(), middle.y()) != background;
    }));
    saveScreenshot("about-icon");
    // In the title bar and the task switcher: _NET_WM_ICON, width, height, pixels.
    xcb_connection_t* c = session->connection();
    const XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, session->atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 2), nullptr));
    ASSERT_TRUE(r && xcb_get_property_value_length(r.get()) == 8);
    const auto* size = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    EXPECT_GT(size[0], 0u);
    EXPECT_EQ(size[0], size[1]);
}

TEST_F(SettingsWindowTest, CtrlQInOurWindowQuitsAfterUnpinningEverything) {
    bool terminated = false;
    env->application().willTerminate = [&] {
        terminated = true;
        delegate->applicationWillTerminate();
    };
    Client a = startFixture("quit-a");
    delegate->tracker().pin(ForeignWindow{a.window, a.pid, "LwFixture", "quit-a"});
    QtAppWindow* about = nullptr;
    const xcb_window_t w = showAbout(about);
    ASSERT_TRUE(focus(w));
    ASSERT_TRUE(session->xdotool({"key", "ctrl+q"}));
    ASSERT_TRUE(waitFor([&] { return terminated; }));
    EXPECT_TRUE(delegate->tracker().pinnedWindows().empty());
}

TEST_F(SettingsWindowTest, ARecordedShortcutWorksGloballyAndTheOldOneNoLonger) {
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    ASSERT_TRUE(waitFor([&] { return rt().hotkeyTap.eventTap && rt().hotkeyTap.eventTap->isEnabled(); }));
    ASSERT_TRUE(focus(w));
    clickOn(child<QAbstractButton>(settingsWidget(), "item:Modifica\u2026"));
    ASSERT_TRUE(waitFor([&] { return !rt().hotkeyTap.eventTap->isEnabled(); }));  // the grab is released
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(settingsWidget(), "item:Premi la scorciatoia\u2026"); }));
    ASSERT_TRUE(session->xdotool({"key", "ctrl+F5"}));
    ASSERT_TRUE(waitFor([&] { return delegate->shortcutKeyCode() == 96; }));
    EXPECT_EQ(delegate->shortcutModifiers(), 0x40000u);
    EXPECT_TRUE(rt().hotkeyTap.eventTap->isEnabled());  // and taken again
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(settingsWidget(), "item:Ctrl+F5"); }));

    Client fixture = startFixture("pin-me");
    ASSERT_TRUE(focusForeign(fixture.window));
    ASSERT_TRUE(session->xdotool({"key", "ctrl+super+p"}));  // the old one
    ASSERT_TRUE(settle(fixture.window));
    EXPECT_TRUE(delegate->tracker().pinnedWindows().empty());
    ASSERT_TRUE(session->xdotool({"key", "ctrl+F5"}));
    ASSERT_TRUE(waitFor([&] { return delegate->tracker().pinnedWindows().size() == 1; }));
}

TEST_F(SettingsWindowTest, KeysAreWrittenAsLinuxUsersReadThem) {
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    // Every text the window shows, as its widgets hold it.
    auto texts = [&] {
        std::vector<std::string> all;
        for (QLabel* l : settingsWidget()->findChildren<QLabel*>())
            if (l->isVisibleTo(settingsWidget())) all.push_back(l->text().toStdString());
        for (QAbstractButton* b : settingsWidget()->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(settingsWidget())) all.push_back(b->text().toStdString());
        return all;
    };
    auto noSymbols = [&] {
        for (const std::string& t : texts())
            for (const char* sign : {"\u2303", "\u2325", "\u21E7", "\u2318", "\u21A9", "\u21E5", "\u232B", "\u238B"})
                EXPECT_EQ(t.find(sign), std::string::npos) << t;
    };
    auto shows = [&](const std::string& part) {
        return waitFor([&] {
            const auto all = texts();
            return std::any_of(all.begin(), all.end(),
                               [&](const std::string& t) { return t.find(part) != std::string::npos; });
        });
    };
    QLabel* shortcut = child<QLabel>(settingsWidget(), "item:Ctrl+Super+P");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->text().toStdString(), "Ctrl+Super+P");
    EXPECT_TRUE(shows("Fai clic tenendo premuto Super per passare alla finestra originale."));
    noSymbols();

    ASSERT_TRUE(focus(w));
    clickOn(child<QAbstractButton>(settingsWidget(), "item:Modifica\u2026"));
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(settingsWidget(), "item:Premi la scorciatoia\u2026"); }));
    ASSERT_TRUE(session->xdotool({"key", "p"}));  // no modifier: the hint names them
    EXPECT_TRUE(shows("Tieni premuto Super, Ctrl o Alt, oppure premi un tasto F"));
    noSymbols();
    ASSERT_TRUE(session->xdotool({"key", "ctrl+alt+k"}));
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(settingsWidget(), "item:Ctrl+Alt+K"); }));
    EXPECT_EQ(delegate->shortcutKeyCode(), 40);
    noSymbols();
}

TEST_F(SettingsWindowTest, ClosingWhileRecordingGivesTheGrabBack) {
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_TRUE(focus(w));
    clickOn(child<QAbstractButton>(settingsWidget(), "item:Modifica\u2026"));
    ASSERT_TRUE(waitFor([&] { return !rt().hotkeyTap.eventTap->isEnabled(); }));
    session->requestClose(w);  // the title bar's close button, as the window manager sends it
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(w); }));
    EXPECT_TRUE(rt().hotkeyTap.eventTap->isEnabled());
    EXPECT_EQ(delegate->shortcutKeyCode(), 35);
}

TEST_F(SettingsWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    shellParts->showSettingsWindow();
    const auto formSettled = formSettledWatch();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_TRUE(focus(w));
    QWidget* widget = settingsWidget();
    auto* box = child<QCheckBox>(widget, QString::fromUtf8("toggle:Apri all\u2019accesso"));
    ASSERT_TRUE(box);
    // The form scrolls: the switch is near its end.
    ASSERT_TRUE(scrollIntoView(w, formSettled, box));
    clickOn(box);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(autostartPath()); }));
    std::ifstream in(autostartPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Exec=" + XdgAutostartEntry::ownExecutable()), std::string::npos) << text.str();
    EXPECT_TRUE(box->isChecked());
    clickOn(box);
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(autostartPath()); }));
    EXPECT_FALSE(box->isChecked());
}

TEST_F(SettingsWindowTest, ASmallerScreenReclampsTheWindowInsideIt) {
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_TRUE(waitFor([&] { return session->clientRect(w).has_value(); }));
    ASSERT_TRUE(session->changeScreen(1024, 600)) << session->problem();
    ASSERT_TRUE(waitFor([&] {
        auto r = session->clientRect(w);
        return r && r->height <= 0.8 * 600 && r->y + r->height <= 600 && r->x + r->width <= 1024 && r->y >= 0;
    }));
    ASSERT_TRUE(painted(settingsWidget()));
    saveScreenshot("settings-1024x600");
    // The end of the form, scrolled to as a person would with the wheel.
    auto* bar = child<QScrollArea>(settingsWidget(), "settingsScroll")->verticalScrollBar();
    // In the form's left margin, where the wheel reaches no control.
    const QPoint middle = settingsWidget()->mapToGlobal(QPoint(8, settingsWidget()->height() / 2));
    session->movePointer(middle.x(), middle.y());
    ASSERT_TRUE(waitFor([&] {
        if (bar->value() == bar->maximum()) return true;
        session->click(middle.x(), middle.y(), 5);  // wheel down
        return false;
    }));
    ASSERT_TRUE(settle(w));
    ASSERT_TRUE(painted(settingsWidget()));
    saveScreenshot("settings-1024x600-end");

    QtAppWindow* about = nullptr;
    const xcb_window_t a = showAbout(about);
    ASSERT_NE(a, XCB_WINDOW_NONE);
    const auto r = *session->clientRect(a);
    EXPECT_EQ(r.width, 300);
    EXPECT_NEAR(r.x + r.width / 2.0, 512, 2);
    ASSERT_TRUE(painted(about->widget()));
    saveScreenshot("about-1024x600");
}

TEST_F(SettingsWindowTest, APanelAtTheTopKeepsTheWindowInTheWorkArea) {
    // A dock 40 pixels high along the top, reserving its strip as panels do.
    xcb_connection_t* c = session->connection();
    const xcb_window_t dock = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, session->root(), 0, 0, 1280, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t type = session->atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, session->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    const std::uint32_t strut[12] = {0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, session->atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                        12, strut);
    xcb_map_window(c, dock);
    xcb_flush(c);
    ASSERT_TRUE(waitFor([&] {
        auto s = rt().screens.mainScreen();
        return s && s->visible().height() == 1024 - 40;
    }));
    session->movePointer(640, 500);
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_NE(w, XCB_WINDOW_NONE);
    const Rect frame = windows->windowSlots.settingsWindow->frame();  // screen coordinates, title bar included
    EXPECT_LE(frame.maxY(), 1024 - 40);
    // Within what the first window's title bar is guessed to differ from openbox's (24 against 21).
    EXPECT_NEAR(frame.midY(), (1024 - 40) / 2.0, 4);
    EXPECT_GE(session->clientRect(w)->y, 40);
    xcb_destroy_window(c, dock);
    xcb_flush(c);
}

TEST_F(SettingsWindowTest, At1280By800BothWindowsShowTheVersion) {
    ASSERT_TRUE(session->changeScreen(1280, 800)) << session->problem();
    ASSERT_TRUE(waitFor([&] { return rt().screens.mainScreen() && rt().screens.mainScreen()->frame.height() == 800; }));
    session->movePointer(640, 400);
    shellParts->showSettingsWindow();
    const xcb_window_t w = shown(settingsWidget(), kSettingsTitle);
    ASSERT_TRUE(waitFor([&] { return session->clientRect(w).has_value(); }));
    const std::string version = rt().system.mainBundle().shortVersion;
    ASSERT_FALSE(version.empty());
    EXPECT_TRUE(child<QLabel>(settingsWidget(), QString::fromStdString("item:" + version)));
    ASSERT_TRUE(painted(settingsWidget()));
    saveScreenshot("settings-1280x800");

    QtAppWindow* a = nullptr;
    const xcb_window_t about = showAbout(a);
    ASSERT_NE(about, XCB_WINDOW_NONE);
    auto* line = child<QLabel>(a->widget(), "aboutVersion");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text().toStdString(), "Versione " + version);
    ASSERT_TRUE(painted(a->widget()));
    saveScreenshot("about-1280x800");
}

// Every text the settings window shows, as the widgets hold them: the
// window's title, the section headers, labels, toggles, pickers and buttons.
std::vector<std::string> shownTexts(QWidget* top) {
    std::vector<std::string> texts{top->windowTitle().toStdString()};
    for (QLabel* l : top->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) texts.push_back(b->text().toStdString());
    return texts;
}

// The window in the language of LANG, as the program sets it up at its start
// (UserLanguage::apply, then the catalogues beside the program); the machine
// need not have the locale installed. A screenshot of each is kept.
TEST_F(SettingsWindowTest, TheTextsFollowTheUsersLanguage) {
    struct Case {
        std::string lang;
        std::string title;
        std::vector<std::string> texts;   // each shown
        std::vector<std::string> absent;  // none shown
    };
    const std::vector<Case> cases = {
        {"en_US.UTF-8",
         "Loftwing \u2014 Settings",
         {"Floating windows", "Maximum refresh rate", "Interact with the floating window", "Show on all desktops",
          "Keep the desktop\u2019s accessibility on", "Keyboard shortcut", "Pin or unpin the window", "Change\u2026",
          "Permissions", "Accessibility", "Screen recording", "Menu bar icon", "Show the icon\u2019s background",
          "Open at login", "General", "About", "Version", "Done"},
         {"Finestre flottanti", "Scorciatoia da tastiera", "Autorizzazioni", "Fine", "Modifica\u2026"}},
        {"it_IT.UTF-8",
         kSettingsTitle,
         {"Finestre flottanti", "Frequenza massima di aggiornamento", "Interagisci con la finestra flottante",
          "Mostra su tutte le Scrivanie", "Lascia attiva l\u2019accessibilit\u00e0 del desktop",
          "Scorciatoia da tastiera", "Fissa o sblocca la finestra", "Modifica\u2026", "Autorizzazioni",
          "Accessibilit\u00e0", "Registrazione schermo", "Icona della barra dei menu",
          "Mostra lo sfondo dell\u2019icona", "Apri all\u2019accesso", "Generali", "Informazioni", "Versione", "Fine"},
         {"Floating windows", "Keyboard shortcut", "Permissions", "Done", "Change\u2026"}},
    };
    // The environment's language variables, unset for the test and set back after it.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    for (const Case& c : cases) {
        setenv("LANG", c.lang.c_str(), 1);
        UserLanguage::apply();
        L10n::setResourceDirectory(LOFTWING_BINARY_DIR "/share/loftwing/locale");
        // A new window, made in this language, once the last one is off the screen.
        if (QWidget* last = settingsWidget()) {
            const auto id = static_cast<xcb_window_t>(last->winId());
            windows->windowSlots.settingsWindow->close();
            ASSERT_TRUE(waitFor([&] { return !session->isViewable(id); }));
        }
        windows.reset();
        windows = std::make_unique<X11SettingsWindows>(*env, *shellParts, delegate);
        shellParts->showSettingsWindow();
        QWidget* widget = settingsWidget();
        ASSERT_NE(shown(widget, c.title), XCB_WINDOW_NONE) << c.lang;
        const std::vector<std::string> texts = shownTexts(widget);
        for (const std::string& t : c.texts)
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << c.lang << ": " << t;
        for (const std::string& t : c.absent)
            EXPECT_EQ(std::find(texts.begin(), texts.end(), t), texts.end()) << c.lang << ": " << t;
        ASSERT_TRUE(painted(widget));
        saveScreenshot("settings-" + c.lang.substr(0, 2));
        // Only LANGUAGE, which apply() may have set for a locale not installed, goes between languages.
        unsetenv("LANGUAGE");
    }
    for (const auto& [name, value] : saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    std::setlocale(LC_MESSAGES, messages.c_str());
    L10n::setResourceDirectory("");
}

}  // namespace
}  // namespace loftwing::desktop
