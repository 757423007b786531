// The programs people pin, through their copies: Firefox ESR and Chromium,
// both started as a user starts them, show a page with a button, a link and
// a long list (tests/fixtures/lw_browser_page.html), pinned and covered by a
// window that holds the focus; clicks on the copy press the button and
// follow the link and wheel steps on it scroll the list, through
// accessibility, with nothing activated; ten wheel notches on the copy
// scroll the page as far as ten on the real window (also for a Chromium app
// window), and in Firefox ten over a list that scrolls itself inside the
// page scroll that list as far as ten on the window. A Qt 6 program started without any accessibility variable
// scrolls through its copy, and ten notches on the copy of its list, tree,
// table, text and scroll area (built on Qt 6 and on Qt 5), of GTK 3's
// list and text, and of GTK 4's list, scroll it as far as ten on the window; a click
// on the copy of a GTK 4 window presses its button. A program that
// shows no accessibility tree says so on its copy once it is used. The
// desktop's accessibility switch is on while Loftwing runs and as it was
// once it ends.
#include "AccessibilityBus.h"
#include "ForwardingTestSupport.h"
#include "backends/posix/PrivateLogFile.h"

#include "backends/linux/atspi/AccessibilityStatusSwitch.h"
#include "backends/linux/atspi/AtspiTree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace loftwing::desktop {
namespace {

std::string pagePath() { return std::string(LOFTWING_SOURCE_DIR) + "/tests/fixtures/lw_browser_page.html"; }

// The page's button before and after it is pressed (#c00000, #00a000), and
// its link before and after it is followed (#0000c0, #c0c000).
constexpr std::uint32_t kButtonUp = 0xc00000;
constexpr std::uint32_t kButtonPressed = 0x00a000;
constexpr std::uint32_t kLinkUp = 0x0000c0;
constexpr std::uint32_t kLinkFollowed = 0xc0c000;

// org.a11y.Status on a session bus, read or written as a client does.
std::optional<bool> readStatus(const std::string& address, const char* property) {
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("lw-status-reader"));
    QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                    "Get");
    m << QStringLiteral("org.a11y.Status") << QString(property);
    const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(bus.name());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}
bool writeStatus(const std::string& address, const char* property, bool value) {
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("lw-status-writer"));
    QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                    "Set");
    m << QStringLiteral("org.a11y.Status") << QString(property) << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    QDBusConnection::disconnectFromBus(bus.name());
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A test's session bus with the accessibility bus announced on it and its
// address on the root window, as an X11 desktop has them (see
// AccessibilityBus), with the switch off.
class AccessibleDesktop {
public:
    ::testing::AssertionResult start(XvfbSession& session, const std::string& dir) {
        const auto address = session.startSessionBus();
        if (!address) return ::testing::AssertionFailure() << "the session bus did not start (see " << dir << ")";
        sessionBus = *address;
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        std::string problem;
        if (!AccessibilityBus::ensure(problem)) return ::testing::AssertionFailure() << problem;
        announced = AccessibilityBus::announce(*address, problem);
        if (!announced) return ::testing::AssertionFailure() << problem;
        // As the launcher does on X11: the bus's address on the root window.
        const std::string bus = AccessibilityBus::address();
        xcb_change_property(session.connection(), XCB_PROP_MODE_REPLACE, session.root(), session.atom("AT_SPI_BUS"),
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(bus.size()), bus.data());
        xcb_flush(session.connection());
        return ::testing::AssertionSuccess();
    }
    std::string sessionBus;
    std::unique_ptr<QObject> announced;
};

// The copy forwarding of the program in this process, with the desktop's
// accessibility as the program has it: a session bus with the accessibility
// bus, the in-window tree and the switch that turns accessibility on.
class AccessibleCopyTest : public CopyForwardingTest {
protected:
    void SetUp() override {
        AtspiTree::prepareProcessEnvironment();
        CopyForwardingTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop.start(*session, dir));
        tree = std::make_unique<AtspiTree>();
        env->accessibility().setInWindowTree(tree.get());
        accessibilityOn = std::make_unique<AccessibilityStatusSwitch>(env->log(), desktop.sessionBus,
                                                                      dir + "/a11y-marker");
        ASSERT_EQ(accessibilityOn->outcome(), AccessibilityStatusSwitch::Outcome::TurnedOn);
    }
    void TearDown() override {
        accessibilityOn.reset();
        CopyForwardingTest::TearDown();  // ends the accessibility queue first
        desktop.announced.reset();
        tree.reset();
    }

    // Where a colour shows on the screen inside a rectangle: the middle of
    // the box around its pixels.
    std::optional<Point> findColour(const Rect& r, std::uint32_t colour) {
        const auto px = pixels(r);
        if (px.size() < std::size_t(r.width) * r.height * 4) return std::nullopt;
        int minX = r.width, minY = r.height, maxX = -1, maxY = -1;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const std::uint8_t* p = &px[(std::size_t(y) * r.width + x) * 4];
                if (((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]) != colour) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        if (maxX < 0) return std::nullopt;
        return Point{r.x + (minX + maxX) / 2.0, r.y + (minY + maxY) / 2.0};
    }

    // A browser started in a fresh profile under the test's folder (its
    // logs named name), once it shows a window whose name starts with title.
    Client startBrowserOn(const std::vector<std::string>& argv, const std::string& name, const std::string& title) {
        Client c;
        c.pid = session->launch(argv, name, {"HOME=" + dir});
        EXPECT_TRUE(waitFor(
            [&] {
                for (xcb_window_t w : session->clientsOf(c.pid))
                    if (session->windowName(w).starts_with(title)) c.window = w;
                return c.window != XCB_WINDOW_NONE;
            },
            90))
            << name << " did not show the page";
        return c;
    }
    std::string profileFor(const std::string& name) const {
        std::string profile = dir + "/" + name + "-profile";
        std::filesystem::create_directories(profile);
        return profile;
    }

    // The view's last "scroll <value> <min> <max>" line in a client's log.
    std::optional<int> scrollPosition(const std::string& logName) const {
        std::optional<int> last;
        for (const auto& line : readLines(dir + "/" + logName + ".log")) {
            int v = 0, lo = 0, hi = 0;
            if (std::sscanf(line.c_str(), "scroll %d %d %d", &v, &lo, &hi) == 3) last = v;
        }
        return last;
    }
    // One of the scroll views' clients (its log named logName), once its
    // window shows and it said where its view is.
    Client startScrollView(const std::vector<std::string>& argv, const std::string& logName) {
        Client c;
        c.pid = session->launch(argv, logName);
        EXPECT_TRUE(waitFor([&] {
            auto windows = session->clientsOf(c.pid);
            if (!windows.empty()) c.window = windows.front();
            return c.window != XCB_WINDOW_NONE && scrollPosition(logName);
        })) << logName
            << " did not show its view";
        return c;
    }
    // Wheel notches down over the middle of the target's copy, as a person
    // gives them, until its view has moved from the top.
    bool wheelUntilScrolled(const Target& t, const std::string& logName) {
        pointerTo(*session, static_cast<int>(t.rect.x + t.rect.width / 2),
                  static_cast<int>(t.rect.y + t.rect.height / 2));
        return waitFor(
            [&] {
                buttonDown(*session, 5);
                buttonUp(*session, 5);
                return waitFor([&] { return scrollPosition(logName).value_or(0) > 0; }, 2);
            },
            40);
    }

    AccessibleDesktop desktop;
    std::unique_ptr<AtspiTree> tree;
    std::unique_ptr<AccessibilityStatusSwitch> accessibilityOn;
};

struct Browser {
    const char* name;
    std::vector<std::string> (*argv)(const std::string& profile);
    // Whether its frame starts empty and is woken by the copy's input.
    bool wakes;
};
void PrintTo(const Browser& browser, std::ostream* os) { *os << browser.name; }

class BrowserCopyTest : public AccessibleCopyTest, public ::testing::WithParamInterface<Browser> {
protected:
    // Clicks the copy at the button, as a person would, until the copy shows
    // it pressed: the program shows its tree a moment after accessibility
    // is on, and the first click wakes the tree where it starts empty.
    bool clickUntilPressed(const Target& t, Point button) {
        const int bx = static_cast<int>(button.x), by = static_cast<int>(button.y);
        return waitFor(
            [&] {
                pointerTo(*session, bx, by);
                buttonDown(*session);
                buttonUp(*session);
                return waitFor([&] { return findColour(t.rect, kButtonPressed).has_value(); }, 3);
            },
            60);
    }
    // The browser on the page, in a fresh profile under the test's folder,
    // once its window shows the page's first title and its button.
    Target startBrowser() {
        const Browser b = GetParam();
        const Client c = startBrowserOn(b.argv(profileFor(b.name)), b.name, "LW clicks=0");
        Target t = targetOf(c);
        EXPECT_TRUE(waitFor([&] { return findColour(t.rect, kButtonUp).has_value(); }, 60))
            << b.name << " did not draw the page's button";
        return t;
    }
    std::string title(const Target& t) { return session->windowName(t.window); }
    std::optional<int> scrolled(const Target& t) {
        const std::string name = title(t);
        const auto at = name.find(" scroll=");
        if (at == std::string::npos) return std::nullopt;
        return std::atoi(name.c_str() + at + 8);
    }
};

TEST_P(BrowserCopyTest, ClicksOnTheCopyPressTheButtonAndFollowTheLinkAndWheelStepsScrollTheList) {
    const Target t = startBrowser();
    ASSERT_NE(t.window, 0u);
    const auto button = findColour(t.rect, kButtonUp);
    ASSERT_TRUE(button);
    const auto link = findColour(t.rect, kLinkUp);
    ASSERT_TRUE(link);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(clickUntilPressed(t, *button))
        << "the copy never showed the button pressed; log: " << ::testing::PrintToString(logMessages());
    EXPECT_NE(title(t).find("clicks="), std::string::npos);

    // Its tree is there now: one click follows the link, once.
    pointerTo(*session, static_cast<int>(link->x), static_cast<int>(link->y));
    buttonDown(*session);
    buttonUp(*session);
    EXPECT_TRUE(waitFor([&] { return findColour(t.rect, kLinkFollowed).has_value(); }))
        << "the copy never showed the link followed; log: " << ::testing::PrintToString(logMessages());
    // The window's name follows the page's title a moment later.
    EXPECT_TRUE(waitFor([&] { return title(t).find(" links=1 ") != std::string::npos; })) << title(t);

    // Wheel steps down over the list, on the right of the button.
    const int lx = static_cast<int>(t.rect.x + t.rect.width * 3 / 4),
              ly = static_cast<int>(t.rect.y + t.rect.height * 2 / 3);
    pointerTo(*session, lx, ly);
    EXPECT_TRUE(waitFor(
        [&] {
            buttonDown(*session, 5);
            buttonUp(*session, 5);
            return waitFor([&] { return scrolled(t).value_or(0) > 0; }, 2);
        },
        30))
        << "the list did not scroll: " << title(t);
    const int down = scrolled(t).value_or(0);
    buttonDown(*session, 4);
    buttonUp(*session, 4);
    EXPECT_TRUE(waitFor([&] { return scrolled(t).value_or(down) < down; }, 20)) << "scrolling up did nothing";

    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(program.copyInFront(t.window));
    // The route was chosen and said once for the window.
    int said = 0, woken = 0;
    for (const auto& l : logMessages()) {
        said += l.starts_with("input route: wid=" + std::to_string(t.window) + " ");
        woken += l.starts_with("axinput: wid=" + std::to_string(t.window) + " ") &&
                 l.ends_with("as an assistive program does, and it built its tree");
    }
    EXPECT_EQ(said, 1);
    // Chromium's empty tree was woken, once; Firefox's needed nothing.
    EXPECT_EQ(woken, GetParam().wakes ? 1 : 0) << ::testing::PrintToString(logMessages());
    saveScreenshot(std::string("browser-copy-") + GetParam().name);
}

// The first click on a browser's copy: one click, never repeated, presses
// the page's button, with the browser started before Loftwing turned the
// desktop's accessibility on or after it, and one click on the page that was
// just loaded again presses it too. Every click the copy made was a press of
// what lies under the point, never of a container around it.
struct FirstClick {
    const char* name;
    std::vector<std::string> (*argv)(const std::string& profile, const std::string& page);
    // Started while the desktop's accessibility was still off, as a program
    // already running when Loftwing starts.
    bool startedBefore;
};

void PrintTo(const FirstClick& b, std::ostream* os) { *os << b.name << (b.startedBefore ? " started before" : ""); }

class FirstClickTest : public AccessibleCopyTest, public ::testing::WithParamInterface<FirstClick> {};

std::string clickPagePath() { return std::string(LOFTWING_SOURCE_DIR) + "/tests/fixtures/lw_browser_click.html"; }
constexpr std::uint32_t kReloadLink = 0xc000c0;

TEST_P(FirstClickTest, OneClickOnTheCopyPressesTheButtonAlsoOnAPageJustLoaded) {
    const FirstClick b = GetParam();
    if (b.startedBefore) {
        accessibilityOn.reset();
        ASSERT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(false));
    }
    const std::string profile = dir + "/" + b.name + "-profile";
    std::filesystem::create_directories(profile);
    Client browser;
    browser.pid = session->launch(b.argv(profile, clickPagePath()), b.name, {"HOME=" + dir});
    auto named = [&](const std::string& prefix) { return session->windowName(browser.window).starts_with(prefix); };
    ASSERT_TRUE(waitFor(
        [&] {
            for (xcb_window_t w : session->clientsOf(browser.pid))
                if (session->windowName(w).starts_with("LW loads=first clicks=0")) browser.window = w;
            return browser.window != XCB_WINDOW_NONE;
        },
        90))
        << b.name << " did not show the page";
    Target t = targetOf(browser);
    ASSERT_TRUE(waitFor([&] { return findColour(t.rect, kButtonUp).has_value(); }, 60));
    const auto button = findColour(t.rect, kButtonUp);
    const auto reload = findColour(t.rect, kReloadLink);
    ASSERT_TRUE(button && reload);
    if (b.startedBefore) {
        // Loftwing starts now: the desktop's accessibility goes on.
        accessibilityOn = std::make_unique<AccessibilityStatusSwitch>(env->log(), desktop.sessionBus,
                                                                      dir + "/a11y-marker");
        ASSERT_EQ(accessibilityOn->outcome(), AccessibilityStatusSwitch::Outcome::TurnedOn);
    }
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto clickAt = [&](Point p) {
        pointerTo(*session, static_cast<int>(p.x), static_cast<int>(p.y));
        buttonDown(*session);
        buttonUp(*session);
    };

    clickAt(*button);
    EXPECT_TRUE(waitFor([&] { return named("LW loads=first clicks=1 "); }, 60))
        << "one click did not press the button: " << session->windowName(t.window)
        << "; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(waitFor([&] { return findColour(t.rect, kButtonPressed).has_value(); }))
        << "the copy does not show the button pressed";

    // The page loads again; one click presses its new button.
    clickAt(*reload);
    ASSERT_TRUE(waitFor([&] { return named("LW loads=again clicks=0 "); }, 60))
        << "one click did not load the page again: " << session->windowName(t.window)
        << "; log: " << ::testing::PrintToString(logMessages());
    clickAt(*button);
    EXPECT_TRUE(waitFor([&] { return named("LW loads=again clicks=1 "); }, 60))
        << "one click did not press the loaded page's button: " << session->windowName(t.window)
        << "; log: " << ::testing::PrintToString(logMessages());

    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(program.copyInFront(t.window));
    // Each click pressed what lay under it (the button or its label, the
    // link), once, and none a container around it.
    std::vector<std::string> clicks;
    for (const auto& l : logMessages())
        if (l.starts_with("axinput: click at ")) clicks.push_back(l.substr(l.find(": ", 10) + 2));
    EXPECT_EQ(clicks.size(), 3u) << ::testing::PrintToString(logMessages());
    for (const auto& done : clicks)
        for (const char* container : {"frame ", "panel ", "document ", "filler ", "internal frame ", "scroll pane "})
            EXPECT_FALSE(done.starts_with(container)) << done;
    saveScreenshot(std::string("first-click-") + b.name + (b.startedBefore ? "-before" : "-after"));
}

// Ten wheel notches on the copy scroll the page as far as ten notches on
// the real window do (measured first, in the same test), within one row of
// the list (30 px), with the cover active throughout.
TEST_P(BrowserCopyTest, TenNotchesOnTheCopyScrollThePageAsFarAsTenOnTheWindow) {
    const Target t = startBrowser();
    ASSERT_NE(t.window, 0u);
    const auto button = findColour(t.rect, kButtonUp);
    ASSERT_TRUE(button);
    // The browsers coalesce wheel events that come together: the page has
    // settled once its last scroll ended after the last one it received.
    auto settled = [&] {
        const std::string name = title(t);
        int clicks = 0, links = 0, downs = 0, wheels = 0, scroll = 0, ended = -1;
        return std::sscanf(name.c_str(), "LW clicks=%d links=%d downs=%d wheels=%d scroll=%d settled=%d", &clicks,
                           &links, &downs, &wheels, &scroll, &ended) == 6 &&
               wheels > 0 && ended == wheels;
    };
    auto wheels = [&] {
        const std::string name = title(t);
        const auto at = name.find(" wheels=");
        return at == std::string::npos ? -1 : std::atoi(name.c_str() + at + 8);
    };
    // On the real window each notch waits until the page has received the
    // one before, as a person's notches come one after another (Chromium
    // merges a burst of them into fewer, shorter scrolls). On the copy they
    // come as fast as they are made.
    auto notches = [&](int b, int count, bool oneByOne) {
        for (int i = 0; i < count; ++i) {
            const int before = wheels();
            buttonDown(*session, b);
            buttonUp(*session, b);
            if (oneByOne) {
                ASSERT_TRUE(waitFor([&] { return wheels() > before; })) << title(t);
            }
        }
    };
    const int lx = static_cast<int>(t.rect.x + t.rect.width * 3 / 4),
              ly = static_cast<int>(t.rect.y + t.rect.height * 2 / 3);

    // The real window, in front: ten notches down, then back to the top.
    ASSERT_TRUE(focusForeign(t.window));
    ASSERT_TRUE(waitFor([&] { return session->topLevelAt(lx, ly) == session->topLevelOf(t.window); }));
    pointerTo(*session, lx, ly);
    notches(5, 10, true);
    ASSERT_TRUE(waitFor([&] { return settled() && scrolled(t).value_or(0) > 0; }, 30)) << title(t);
    const int real = scrolled(t).value_or(0);
    ASSERT_GT(real, 0) << title(t);
    notches(4, 10, true);
    ASSERT_TRUE(waitFor([&] { return settled() && scrolled(t) == 0; }, 30)) << title(t);

    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(clickUntilPressed(t, *button)) << "the copy never showed the button pressed";
    pointerTo(*session, lx, ly);
    notches(5, 10, false);
    constexpr int kRow = 30;
    const auto near = [&] { return std::abs(scrolled(t).value_or(0) - real) <= kRow; };
    EXPECT_TRUE(waitFor(near, 30)) << "ten notches on the copy scrolled to " << scrolled(t).value_or(0)
                                   << ", ten on the window to " << real << "; " << title(t);
    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(near()) << "the copy's scrolling went on to " << scrolled(t).value_or(0) << " (window: " << real << ")";
    RecordProperty("window", real);
    RecordProperty("copy", scrolled(t).value_or(0));
}

TEST_F(AccessibleCopyTest, AQt6ProgramStartedWithoutAccessibilityVariablesScrollsThroughItsCopy) {
    ASSERT_EQ(std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), nullptr);
    Client qt;
    qt.pid = session->launch({XvfbSession::fixture("lw_atspi_qt_text"), "Long text", "400"}, "qt-text");
    ASSERT_TRUE(waitFor([&] {
        auto windows = session->clientsOf(qt.pid);
        if (!windows.empty()) qt.window = windows.front();
        return qt.window != XCB_WINDOW_NONE;
    }));
    const Target t = targetOf(qt);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    // Qt joins the accessibility bus a moment after it starts: wheel steps
    // as a person gives them, until the text moves.
    EXPECT_TRUE(wheelUntilScrolled(t, "qt-text"))
        << "the Qt text never scrolled; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(stillBehind(t, c));
}

// A program that shows no accessibility tree (a Qt 6 program started while
// the desktop's accessibility was off, as one running before Loftwing
// starts, which never joins the bus): once its copy is used (a wheel step),
// the copy says on itself, over its picture, that the program must be
// restarted once, and its row in the tray menu says the same. Started again,
// the program's new window scrolls through its copy, which says nothing.
TEST_F(AccessibleCopyTest, TheCopyOfAProgramWithoutATreeSaysItMustBeRestartedOnce) {
    accessibilityOn.reset();
    ASSERT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(false));
    auto start = [&](const std::string& log) {
        return startScrollView({XvfbSession::fixture("lw_scroll_qt"), "list"}, log);
    };
    const Client before = start("qt-before");
    ASSERT_NE(before.window, 0u);
    // Loftwing starts now: the desktop's accessibility goes on.
    accessibilityOn = std::make_unique<AccessibilityStatusSwitch>(env->log(), desktop.sessionBus, dir + "/a11y-marker");
    ASSERT_EQ(accessibilityOn->outcome(), AccessibilityStatusSwitch::Outcome::TurnedOn);
    const Target t = targetOf(before);
    pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto copy = copyOf(t.window);
    ASSERT_TRUE(copy);
    const std::string notice = "Riavvia questo programma una volta per usarlo dalla copia";
    ASSERT_TRUE(program.statusBar.shown());
    auto rowSaysSo = [&] {
        for (const auto& row : program.statusBar.shown()->openMenu())
            if (row.starts_with("  ") && row.ends_with(" \u2014 " + notice)) return true;
        return false;
    };
    EXPECT_FALSE(copy->showsInputRefusal()) << "said before the copy was used";
    EXPECT_FALSE(rowSaysSo());

    // The notice's strip along the copy's top, as the copy shows it before.
    const Rect strip{t.rect.x + 8, t.rect.y + 8, t.rect.width - 16, 24};
    const auto plain = settledPixels(strip);
    const int midX = static_cast<int>(t.rect.x + t.rect.width / 2),
              midY = static_cast<int>(t.rect.y + t.rect.height / 2);
    pointerTo(*session, midX, midY);
    buttonDown(*session, 5);
    buttonUp(*session, 5);
    EXPECT_TRUE(waitFor([&] { return copy->showsInputRefusal(); }))
        << "the copy did not say so; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(waitForLogMessage("axinput: no accessible frame for wid=" + std::to_string(t.window) +
                                  " (its program shows no accessibility tree); the input is lost"));
    EXPECT_TRUE(rowSaysSo()) << ::testing::PrintToString(program.statusBar.shown()->openMenu());
    EXPECT_EQ(scrollPosition("qt-before").value_or(-1), 0);

    // On the screen: the strip is dimmed (the banner's backdrop over the
    // picture's light pixels) and holds a line of light text about its
    // middle.
    auto lum = [](const std::uint8_t* p) { return (int(p[0]) + p[1] + p[2]) / 3; };
    std::vector<std::uint8_t> shown;
    auto bannerShown = [&] {
        shown = pixels(strip);
        if (shown.size() != plain.size()) return false;
        int light = 0, dimmed = 0, text = 0, textMinX = strip.width, textMaxX = -1;
        for (std::size_t i = 0; i + 3 < shown.size(); i += 4) {
            const int x = static_cast<int>((i / 4) % strip.width);
            const int was = lum(&plain[i]), now = lum(&shown[i]);
            if (now > 200 && now >= was - 10 && (x < 8 || x >= strip.width - 8)) continue;  // the corners
            if (was > 180) {
                ++light;
                dimmed += now < was * 0.6;
            }
            if (now > 200) {
                ++text;
                textMinX = std::min(textMinX, x), textMaxX = std::max(textMaxX, x);
            }
        }
        const int centre = (textMinX + textMaxX) / 2;
        return light > 0 && dimmed > light * 3 / 5 && text > 50 && std::abs(centre - strip.width / 2) < 30 &&
               textMaxX - textMinX > strip.width / 2;
    };
    EXPECT_TRUE(waitFor(bannerShown)) << "the copy's pixels show no banner";
    saveScreenshot("copy-without-a-tree");

    // Started again (accessibility is on now), its new window's copy takes
    // the wheel and says nothing.
    session->signal(before.pid, SIGTERM);
    ASSERT_TRUE(session->waitForExit(before.pid, 20));
    EXPECT_TRUE(waitFor([&] { return !program.delegate->tracker().isPinned(t.window); }))
        << "the closed window stayed pinned";
    const Client again = start("qt-again");
    ASSERT_NE(again.window, 0u);
    ASSERT_TRUE(waitFor([&] { return contains(readLines(dir + "/qt-again.log"), "accessible"); }))
        << "the program started again did not join the accessibility bus";
    const Target t2 = targetOf(again);
    pinAndCover(t2);
    ASSERT_FALSE(HasFailure());
    auto copy2 = copyOf(t2.window);
    ASSERT_TRUE(copy2);
    EXPECT_TRUE(wheelUntilScrolled(t2, "qt-again"))
        << "the program started again did not scroll; log: " << ::testing::PrintToString(logMessages());
    EXPECT_FALSE(copy2->showsInputRefusal());
    EXPECT_FALSE(rowSaysSo()) << ::testing::PrintToString(program.statusBar.shown()->openMenu());
    saveScreenshot("copy-after-a-restart");
}

// Ten wheel notches on the copy of a Qt, GTK 3 or GTK 4 view scroll it as far as
// ten notches on the real window do (measured first, in the same test),
// within one row or line, with the cover active throughout. The program is
// started after Loftwing with nothing set in its environment.
struct ToolkitView {
    const char* fixture;
    const char* kind;
    // One row or line in the view's scroll units.
    int line;
    // The wheel events the copy's ten notches give the program: none for
    // Qt and GTK 4, which are scrolled through accessibility; ten for GTK 3,
    // which takes them as posted.
    std::size_t copyWheels = 0;
};
void PrintTo(const ToolkitView& view, std::ostream* os) { *os << view.fixture << " " << view.kind; }

class ToolkitWheelCopyTest : public AccessibleCopyTest, public ::testing::WithParamInterface<ToolkitView> {
protected:
    std::string logName() const { return std::string(GetParam().fixture) + "-" + GetParam().kind; }
    std::string logPath() const { return dir + "/" + logName() + ".log"; }
    std::optional<int> position() const { return scrollPosition(logName()); }
    std::size_t wheeled() const {
        std::size_t n = 0;
        for (const auto& line : readLines(logPath())) n += line.rfind("wheeled ", 0) == 0;
        return n;
    }
    void notches(int button, int count) {
        for (int i = 0; i < count; ++i) {
            buttonDown(*session, button);
            buttonUp(*session, button);
        }
    }
};

TEST_P(ToolkitWheelCopyTest, TenNotchesOnTheCopyScrollAsFarAsTenOnTheWindow) {
    ASSERT_EQ(std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), nullptr);
    Client qt;
    qt.pid = session->launch({XvfbSession::fixture(GetParam().fixture), GetParam().kind},
                             std::string(GetParam().fixture) + "-" + GetParam().kind);
    ASSERT_TRUE(waitFor([&] {
        auto windows = session->clientsOf(qt.pid);
        if (!windows.empty()) qt.window = windows.front();
        return qt.window != XCB_WINDOW_NONE && contains(readLines(logPath()), "accessible") && position();
    })) << "the view did not show or did not join the accessibility bus";
    const Target t = targetOf(qt);
    const int midX = static_cast<int>(t.rect.x + t.rect.width / 2),
              midY = static_cast<int>(t.rect.y + t.rect.height / 2);

    // The real window, in front: ten notches down, then back to the top.
    ASSERT_TRUE(focusForeign(t.window));
    ASSERT_TRUE(waitFor([&] { return session->topLevelAt(midX, midY) == session->topLevelOf(t.window); }));
    pointerTo(*session, midX, midY);
    notches(5, 10);
    ASSERT_TRUE(waitFor([&] { return wheeled() == 10; })) << "the real window took " << wheeled() << " notches";
    const int real = position().value_or(0);
    ASSERT_GT(real, 0) << "ten notches did not scroll the real window";
    notches(4, 10);
    ASSERT_TRUE(waitFor([&] { return wheeled() == 20 && position() == 0; }));

    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    pointerTo(*session, midX, midY);
    notches(5, 10);
    const auto near = [&] { return std::abs(position().value_or(0) - real) <= GetParam().line; };
    EXPECT_TRUE(waitFor(near)) << "ten notches on the copy moved the view to " << position().value_or(0)
                               << ", ten on the window to " << real
                               << "; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(stillBehind(t, c));
    // Nothing more arrives once the desktop has settled.
    EXPECT_TRUE(near()) << "the copy's scrolling went on to " << position().value_or(0) << " (window: " << real << ")";
    EXPECT_EQ(wheeled(), 20u + GetParam().copyWheels);
    RecordProperty("window", real);
    RecordProperty("copy", position().value_or(0));
}

INSTANTIATE_TEST_SUITE_P(
    Views, ToolkitWheelCopyTest,
    ::testing::Values(ToolkitView{"lw_scroll_qt", "list", 1}, ToolkitView{"lw_scroll_qt", "tree", 1},
                      ToolkitView{"lw_scroll_qt", "table", 1}, ToolkitView{"lw_scroll_qt", "text", 1},
                      ToolkitView{"lw_scroll_qt", "area", 20}, ToolkitView{"lw_scroll_qt5", "list", 1},
                      ToolkitView{"lw_scroll_qt5", "tree", 1}, ToolkitView{"lw_scroll_qt5", "table", 1},
                      ToolkitView{"lw_scroll_qt5", "text", 1}, ToolkitView{"lw_scroll_qt5", "area", 20},
                      // GTK 3 in pixels: a row or line is some 18 px.
                      ToolkitView{"lw_scroll_gtk", "list", 20, 10}, ToolkitView{"lw_scroll_gtk", "text", 20, 10},
                      // GTK 4 in pixels: its list's rows are 20 px apart.
                      ToolkitView{"lw_scroll_gtk4", "list", 20}),
    [](const ::testing::TestParamInfo<ToolkitView>& view) {
        return std::string(view.param.fixture).substr(std::strlen("lw_scroll_")) + "_" + view.param.kind;
    });

// A click on the copy of a GTK 4 window presses its button once (its
// "clicked" fires) with the cover active throughout and the window never
// counting itself active: under openbox, and under xfwm4's compositor with
// the window's own title bar and shadow, where GTK 4 reports its elements
// from the corner of the visible frame, inside the shadow.
struct Gtk4Window {
    WindowManager wm;
    bool shadow;
};
void PrintTo(const Gtk4Window& w, std::ostream* os) { *os << nameOf(w.wm) << (w.shadow ? " shadow" : ""); }

class Gtk4ClickCopyTest : public AccessibleCopyTest, public ::testing::WithParamInterface<Gtk4Window> {
protected:
    WindowManager windowManager() const override { return GetParam().wm; }
};

TEST_P(Gtk4ClickCopyTest, AClickOnTheCopyPressesTheButtonAndTheCoverKeepsTheFocus) {
    std::vector<std::string> argv{XvfbSession::fixture("lw_scroll_gtk4"), "list"};
    if (GetParam().shadow) argv.emplace_back("shadow");
    Client gtk;
    gtk.pid = session->launch(argv, "gtk4-click");
    const std::string log = dir + "/gtk4-click.log";
    int bx = -1, by = -1;
    ASSERT_TRUE(waitFor([&] {
        auto windows = session->clientsOf(gtk.pid);
        if (!windows.empty()) gtk.window = windows.front();
        for (const auto& line : readLines(log)) std::sscanf(line.c_str(), "button %d %d", &bx, &by);
        return gtk.window != XCB_WINDOW_NONE && bx >= 0 && contains(readLines(log), "accessible");
    })) << "the GTK 4 window did not show its button";
    const Target t = targetOf(gtk);
    if (GetParam().shadow) {
        // Its shadow makes the X window larger than what it shows.
        const auto list = env->windowServer().windowListOfOwner(WindowListOption::ExcludeDesktopElements, gtk.pid);
        ASSERT_TRUE(list);
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const WindowListEntry& w) { return w.number == WindowID(t.window); });
        ASSERT_NE(it, list->end());
        ASSERT_TRUE(it->bounds);
        ASSERT_LT(it->bounds->width(), t.rect.width) << "the window draws no shadow";
    }
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    const auto count = [&](const std::string& prefix) {
        int n = 0;
        for (const auto& line : readLines(log)) n += line.rfind(prefix, 0) == 0;
        return n;
    };
    const auto clicks = [&] { return count("clicked "); };
    const int activations = count("active 1");
    pointerTo(*session, static_cast<int>(t.rect.x) + bx, static_cast<int>(t.rect.y) + by);
    buttonDown(*session, 1);
    buttonUp(*session, 1);
    EXPECT_TRUE(waitFor([&] { return clicks() > 0; }))
        << "the button was not pressed; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(waitForLogMessage("input route: wid=" + std::to_string(t.window) + " pid=" + std::to_string(gtk.pid) +
                                  " toolkit=GTK4: left clicks through accessibility (default action), the wheel "
                                  "through accessibility (value of the scroll bar under the point); other buttons "
                                  "and drags are not forwarded"));
    EXPECT_EQ(clicks(), 1);
    // The window never counted itself active while it was clicked.
    EXPECT_EQ(count("active 1"), activations);
    std::string active;
    for (const auto& line : readLines(log))
        if (line.rfind("active ", 0) == 0) active = line;
    EXPECT_EQ(active, "active 0");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Gtk4ClickCopyTest,
                         ::testing::Values(Gtk4Window{WindowManager::Openbox, false},
                                           Gtk4Window{WindowManager::Xfwm4Compositor, true}),
                         [](const ::testing::TestParamInfo<Gtk4Window>& w) {
                             return nameOf(w.param.wm) + (w.param.shadow ? "Shadow" : "");
                         });

std::vector<std::string> firefox(const std::string& profile) {
    return {"/usr/bin/firefox-esr", "--no-remote", "--profile", profile, "file://" + pagePath()};
}
std::vector<std::string> chromium(const std::string& profile) {
    // As root (the test machine) Chromium runs only without its sandbox.
    // Otherwise it is started as a user starts it, without a flag that turns
    // its page's accessibility on: its frame holds nothing until the copy's
    // first click or wheel step wakes it (see X11-FORWARDING.md).
    return {"/usr/bin/chromium",          "--no-sandbox",
            "--user-data-dir=" + profile, "--no-first-run",
            "--no-default-browser-check", "--disable-gpu",
            "--password-store=basic",     "--window-position=200,150",
            "--window-size=800,600",      "file://" + pagePath()};
}
// A Chromium app window, as Electron-style programs show their pages: no tab
// strip, no address bar, the page alone.
std::vector<std::string> chromiumApp(const std::string& profile) {
    auto argv = chromium(profile);
    argv.back() = "--app=file://" + pagePath();
    return argv;
}

std::vector<std::string> firefoxOn(const std::string& profile, const std::string& page) {
    return {"/usr/bin/firefox-esr", "--no-remote", "--profile", profile, "file://" + page};
}
std::vector<std::string> chromiumOn(const std::string& profile, const std::string& page) {
    return {"/usr/bin/chromium",          "--no-sandbox",  "--user-data-dir=" + profile, "--no-first-run",
            "--no-default-browser-check", "--disable-gpu", "--password-store=basic",     "--window-position=200,150",
            "--window-size=800,600",      "file://" + page};
}

// A Qt 5 program joins the accessibility bus whether the desktop's
// accessibility is on or not (it takes the bus's address from the root
// window): started before Loftwing, it scrolls through its copy, which says
// nothing of a restart.
TEST_F(AccessibleCopyTest, AQt5ProgramStartedBeforeScrollsThroughItsCopy) {
    accessibilityOn.reset();
    ASSERT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(false));
    const Client qt = startScrollView({XvfbSession::fixture("lw_scroll_qt5"), "list"}, "qt5-before");
    ASSERT_NE(qt.window, 0u);
    accessibilityOn = std::make_unique<AccessibilityStatusSwitch>(env->log(), desktop.sessionBus, dir + "/a11y-marker");
    ASSERT_EQ(accessibilityOn->outcome(), AccessibilityStatusSwitch::Outcome::TurnedOn);
    const Target t = targetOf(qt);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(wheelUntilScrolled(t, "qt5-before"))
        << "the Qt 5 list never scrolled; log: " << ::testing::PrintToString(logMessages());
    auto copy = copyOf(t.window);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->showsInputRefusal());
    EXPECT_TRUE(stillBehind(t, c));
}

// Chromium started while the desktop's accessibility was off never joins
// the bus: the first click on its copy says so on the copy and on the
// window's tray row, and presses nothing.
TEST_F(AccessibleCopyTest, AClickOnTheCopyOfAChromiumStartedBeforeSaysItMustBeRestartedOnce) {
    accessibilityOn.reset();
    ASSERT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(false));
    const Client browser = startBrowserOn(chromiumOn(profileFor("chromium"), clickPagePath()), "chromium",
                                          "LW loads=first clicks=0");
    ASSERT_NE(browser.window, 0u);
    const Target t = targetOf(browser);
    ASSERT_TRUE(waitFor([&] { return findColour(t.rect, kButtonUp).has_value(); }, 60));
    const auto button = findColour(t.rect, kButtonUp);
    ASSERT_TRUE(button);
    accessibilityOn = std::make_unique<AccessibilityStatusSwitch>(env->log(), desktop.sessionBus, dir + "/a11y-marker");
    ASSERT_EQ(accessibilityOn->outcome(), AccessibilityStatusSwitch::Outcome::TurnedOn);
    pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    auto copy = copyOf(t.window);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->showsInputRefusal());

    pointerTo(*session, static_cast<int>(button->x), static_cast<int>(button->y));
    buttonDown(*session);
    buttonUp(*session);
    EXPECT_TRUE(waitFor([&] { return copy->showsInputRefusal(); }))
        << "the copy did not say so; log: " << ::testing::PrintToString(logMessages());
    ASSERT_TRUE(program.statusBar.shown());
    const auto rows = program.statusBar.shown()->openMenu();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.ends_with(" \u2014 Riavvia questo programma una volta per usarlo dalla copia");
    })) << ::testing::PrintToString(rows);
    EXPECT_TRUE(session->windowName(t.window).starts_with("LW loads=first clicks=0")) << session->windowName(t.window);
    saveScreenshot("chromium-started-before");
}

INSTANTIATE_TEST_SUITE_P(Browsers, FirstClickTest,
                         ::testing::Values(FirstClick{"firefox", &firefoxOn, false},
                                           FirstClick{"firefox", &firefoxOn, true},
                                           FirstClick{"chromium", &chromiumOn, false}),
                         [](const auto& p) {
                             return std::string(p.param.name) +
                                    (p.param.startedBefore ? "StartedBefore" : "StartedAfter");
                         });

// Sideways notches on a browser's copy scroll a page wider than the window
// sideways, right and back left, and leave it where it was up and down.
class SidewaysWheelTest : public AccessibleCopyTest, public ::testing::WithParamInterface<FirstClick> {};

TEST_P(SidewaysWheelTest, SidewaysNotchesOnTheCopyScrollAWidePageSideways) {
    const std::string page = std::string(LOFTWING_SOURCE_DIR) + "/tests/fixtures/lw_browser_wide.html";
    const Client browser = startBrowserOn(GetParam().argv(profileFor(GetParam().name), page), GetParam().name,
                                          "LW wide ");
    ASSERT_NE(browser.window, 0u);
    // Where the page is scrolled, from the window's name.
    auto scrolled = [&]() -> std::optional<std::pair<int, int>> {
        int x = 0, y = 0;
        if (std::sscanf(session->windowName(browser.window).c_str(), "LW wide x=%d y=%d end", &x, &y) != 2)
            return std::nullopt;
        return std::pair{x, y};
    };
    ASSERT_TRUE(waitFor([&] { return scrolled() == std::pair{0, 0}; }));
    const Target t = targetOf(browser);
    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    pointerTo(*session, static_cast<int>(t.rect.x + t.rect.width / 2),
              static_cast<int>(t.rect.y + t.rect.height * 2 / 3));
    // Notches as a person gives them, until the page moves (Chromium's tree
    // is woken by the first).
    auto notchUntil = [&](int button, const std::function<bool(int)>& moved) {
        return waitFor(
            [&] {
                buttonDown(*session, button);
                buttonUp(*session, button);
                return waitFor([&] { return scrolled() && moved(scrolled()->first); }, 2);
            },
            30);
    };
    EXPECT_TRUE(notchUntil(7, [](int x) { return x > 0; }))
        << "notches to the right did not scroll the page: " << session->windowName(browser.window)
        << "; log: " << ::testing::PrintToString(logMessages());
    const int right = scrolled().value_or(std::pair{0, 0}).first;
    EXPECT_TRUE(notchUntil(6, [&](int x) { return x < right; }))
        << "notches to the left did nothing: " << session->windowName(browser.window);
    EXPECT_EQ(scrolled().value_or(std::pair{-1, -1}).second, 0) << "the page moved up or down";
    EXPECT_TRUE(stillBehind(t, c));
}

INSTANTIATE_TEST_SUITE_P(Browsers, SidewaysWheelTest,
                         ::testing::Values(FirstClick{"firefox", &firefoxOn, false},
                                           FirstClick{"chromium", &chromiumOn, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Ten wheel notches on a browser's copy over a list that scrolls itself
// (overflow: auto) inside a taller page scroll the list as far as ten
// notches on the real window do (measured first, in the same test), within
// one of its rows (30 px), and leave the page where it was, with the cover
// active throughout.
class InnerListWheelTest : public AccessibleCopyTest, public ::testing::WithParamInterface<FirstClick> {};

// The list's background (tests/fixtures/lw_browser_inner.html).
constexpr std::uint32_t kInnerList = 0x40a0a0;

TEST_P(InnerListWheelTest, TenNotchesOnTheCopyScrollTheInnerListAsFarAsTenOnTheWindow) {
    const std::string page = std::string(LOFTWING_SOURCE_DIR) + "/tests/fixtures/lw_browser_inner.html";
    const Client browser = startBrowserOn(GetParam().argv(profileFor(GetParam().name), page), GetParam().name,
                                          "LW inner ");
    ASSERT_NE(browser.window, 0u);
    struct State {
        int list = 0, page = 0, wheels = 0, settled = 0;
    };
    auto state = [&]() -> std::optional<State> {
        State s;
        if (std::sscanf(session->windowName(browser.window).c_str(),
                        "LW inner list=%d page=%d wheels=%d settled=%d end", &s.list, &s.page, &s.wheels,
                        &s.settled) != 4)
            return std::nullopt;
        return s;
    };
    auto name = [&] { return session->windowName(browser.window); };
    const Target t = targetOf(browser);
    ASSERT_TRUE(waitFor([&] { return findColour(t.rect, kButtonUp) && findColour(t.rect, kInnerList); }, 60))
        << GetParam().name << " did not draw the page";
    const auto button = findColour(t.rect, kButtonUp);
    const auto list = findColour(t.rect, kInnerList);
    ASSERT_TRUE(button && list);
    const int lx = static_cast<int>(list->x), ly = static_cast<int>(list->y);
    // Once the last scroll ended after the last wheel event the page had.
    auto settledAt = [&](const std::function<bool(const State&)>& where) {
        const auto s = state();
        return s && s->wheels > 0 && s->settled == s->wheels && where(*s);
    };
    // On the real window each notch waits until the page has received the
    // one before, as a person's notches come one after another; on the copy
    // they come as fast as they are made.
    auto notches = [&](int b, int count, bool oneByOne) {
        for (int i = 0; i < count; ++i) {
            const int before = state().value_or(State{}).wheels;
            buttonDown(*session, b);
            buttonUp(*session, b);
            if (oneByOne) {
                ASSERT_TRUE(waitFor([&] { return state().value_or(State{}).wheels > before; })) << name();
            }
        }
    };

    // The real window, in front: ten notches down over the list, then back
    // to the top.
    ASSERT_TRUE(focusForeign(t.window));
    ASSERT_TRUE(waitFor([&] { return session->topLevelAt(lx, ly) == session->topLevelOf(t.window); }));
    pointerTo(*session, lx, ly);
    notches(5, 10, true);
    ASSERT_TRUE(waitFor([&] { return settledAt([](const State& s) { return s.list > 0; }); }, 30)) << name();
    const State real = *state();
    ASSERT_EQ(real.page, 0) << "ten notches on the window scrolled the page: " << name();
    notches(4, 10, true);
    ASSERT_TRUE(waitFor([&] { return settledAt([](const State& s) { return s.list == 0; }); }, 30)) << name();

    const Client c = pinAndCover(t);
    ASSERT_FALSE(HasFailure());
    // A click on the copy presses the button: the browser's tree is there
    // (Chromium's is woken by it).
    ASSERT_TRUE(waitFor(
        [&] {
            pointerTo(*session, static_cast<int>(button->x), static_cast<int>(button->y));
            buttonDown(*session);
            buttonUp(*session);
            return waitFor([&] { return findColour(t.rect, kButtonPressed).has_value(); }, 3);
        },
        60))
        << "the copy never showed the button pressed; log: " << ::testing::PrintToString(logMessages());
    pointerTo(*session, lx, ly);
    notches(5, 10, false);
    constexpr int kRow = 30;
    const auto near = [&] { return std::abs(state().value_or(State{}).list - real.list) <= kRow; };
    EXPECT_TRUE(waitFor(near, 30)) << "ten notches on the copy scrolled the list to " << state().value_or(State{}).list
                                   << ", ten on the window to " << real.list << "; " << name()
                                   << "; log: " << ::testing::PrintToString(logMessages());
    EXPECT_TRUE(stillBehind(t, c));
    EXPECT_TRUE(near()) << "the copy's scrolling went on to " << state().value_or(State{}).list
                        << " (window: " << real.list << ")";
    EXPECT_EQ(state().value_or(State{}).page, 0) << "the copy's notches scrolled the page: " << name();
    RecordProperty("window", real.list);
    RecordProperty("copy", state().value_or(State{}).list);
    saveScreenshot(std::string("inner-list-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Browsers, InnerListWheelTest, ::testing::Values(FirstClick{"firefox", &firefoxOn, false}),
                         [](const auto& p) { return std::string(p.param.name); });
// Chromium's scrollToPoint also scrolls the page around the list: the
// first step scrolls the page 50 px (the list's distance from the page's
// top) and the list the rest, 1150 px of the window's 1200 in all (see
// X11-FORWARDING.md). Run it with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_Browsers, InnerListWheelTest,
                         ::testing::Values(FirstClick{"chromium", &chromiumOn, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The switch itself, on a session bus with the accessibility bus announced.
class AccessibilitySwitchTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop.start(*session, dir));
    }
    void TearDown() override {
        desktop.announced.reset();
        DesktopTest::TearDown();
    }
    // A process id that names no running process: a child that has ended.
    static pid_t endedPid() {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    }
    AccessibleDesktop desktop;
};

TEST_F(AccessibilitySwitchTest, TurnsAccessibilityOnWhileItLivesAndPutsBackWhatWasThere) {
    using Outcome = AccessibilityStatusSwitch::Outcome;
    enum class Marker { None, OfAKilledRun, Kept };
    struct Case {
        const char* name;
        bool before;
        Marker marker;
        bool asALink;       // the marker's name is a link to another file, which holds what it says
        bool keepOnAtExit;  // the user's preference
        Outcome outcome;
        bool after;
    };
    const Case cases[] = {
        {"off: turned on, then off again", false, Marker::None, false, false, Outcome::TurnedOn, false},
        {"on, set by the user: left alone", true, Marker::None, false, false, Outcome::AlreadyOn, true},
        {"on, set by the user, kept: left alone", true, Marker::None, false, true, Outcome::AlreadyOn, true},
        {"on, left by a killed run: taken over and put back", true, Marker::OfAKilledRun, false, false,
         Outcome::TurnedOn, false},
        {"off, a link planted at the marker: replaced, its target untouched", false, Marker::None, true, false,
         Outcome::TurnedOn, false},
        {"on, a link to a killed run's pid: not a marker, left alone", true, Marker::OfAKilledRun, true, false,
         Outcome::AlreadyOn, true},
        {"off, kept for the next sessions: turned on and left on", false, Marker::None, false, true, Outcome::TurnedOn,
         true},
        {"on, kept by an earlier run, no longer kept: taken over and put back", true, Marker::Kept, false, false,
         Outcome::TurnedOn, false},
        {"on, kept by an earlier run, still kept: left on", true, Marker::Kept, false, true, Outcome::TurnedOn, true},
        {"on, a link to a file that says kept: not a marker, left alone", true, Marker::Kept, true, false,
         Outcome::AlreadyOn, true},
    };
    const std::string marker = dir + "/a11y-marker";
    const std::string other = dir + "/another-file";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(marker);
        const std::string otherText = c.marker == Marker::OfAKilledRun ? std::to_string(endedPid()) + "\n"
                                      : c.marker == Marker::Kept       ? std::string("kept\n")
                                                                       : std::string("precious\n");
        if (c.asALink || c.marker != Marker::None) std::ofstream(c.asALink ? other : marker) << otherText;
        if (c.asALink) std::filesystem::create_symlink(other, marker);
        ASSERT_TRUE(writeStatus(desktop.sessionBus, "IsEnabled", c.before));
        {
            AccessibilityStatusSwitch on(env->log(), desktop.sessionBus, marker);
            on.keepOnAtExit(c.keepOnAtExit);
            EXPECT_EQ(on.outcome(), c.outcome);
            EXPECT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(true));
            if (c.outcome == Outcome::TurnedOn) {
                EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(marker)));
                EXPECT_EQ(readFile(marker), std::to_string(getpid()) + "\n");
            }
        }
        if (c.asALink) {
            EXPECT_EQ(readFile(other), otherText);
        }
        EXPECT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(c.after));
        EXPECT_EQ(readStatus(desktop.sessionBus, "ScreenReaderEnabled"), std::optional<bool>(false));
        // The marker stays only to say that the setting was kept on for the next run.
        if (c.outcome == Outcome::TurnedOn) {
            EXPECT_EQ(std::filesystem::exists(marker) ? readFile(marker) : "", c.keepOnAtExit ? "kept\n" : "");
        }
    }

    // Without a session bus it says so, once, and does nothing.
    AccessibilityStatusSwitch none(env->log(), "unix:path=" + dir + "/no-session-bus", marker);
    EXPECT_EQ(none.outcome(), Outcome::NoSessionBus);
    auto said = [&] {
        int n = 0;
        for (const auto& l : logMessages()) n += l.starts_with("accessibility: no session bus");
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return said() > 0; }));
    EXPECT_EQ(said(), 1);
}

// The program: accessibility on while it runs, off again once it ends by
// its quit command (loftwing --quit), SIGTERM or SIGINT.
class ProgramAccessibilityTest : public AccessibilitySwitchTest {
protected:
    bool wantsEnvironment() const override { return false; }
};

TEST_F(ProgramAccessibilityTest, TheSettingIsAsItWasOnceTheProgramEnds) {
    constexpr int kQuitCommand = 0;
    for (int end : {kQuitCommand, SIGTERM, SIGINT}) {
        SCOPED_TRACE(end == kQuitCommand ? "loftwing --quit" : end == SIGTERM ? "SIGTERM" : "SIGINT");
        std::filesystem::remove(PrivateLogFile::standardPath());
        const std::string bus = "DBUS_SESSION_BUS_ADDRESS=" + desktop.sessionBus;
        const pid_t pid = session->launch({LOFTWING_PROGRAM}, "loftwing", {bus});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForLogMessage("Launched successfully", 30));
        EXPECT_TRUE(waitForLogMessage(
            "accessibility: turned on for running applications (IsEnabled was off); put back when Loftwing ends", 5));
        EXPECT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(true));
        // The marker lies in the program's private runtime folder.
        const std::string marker = dir + "/runtime/loftwing/a11y-on";
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(marker)));
        EXPECT_EQ(readFile(marker), std::to_string(pid) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/runtime/loftwing-a11y-on"));
        if (end == kQuitCommand) {
            const pid_t quit = session->launch({LOFTWING_PROGRAM, "--quit"}, "quit", {bus});
            ASSERT_GT(quit, 0);
            const auto quitStatus = session->waitForExit(quit, 30);
            EXPECT_TRUE(quitStatus && WIFEXITED(*quitStatus) && WEXITSTATUS(*quitStatus) == 0)
                << readFile(dir + "/quit.log");
        } else {
            session->signal(pid, end);
        }
        const auto status = session->waitForExit(pid, 20);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_EQ(readStatus(desktop.sessionBus, "IsEnabled"), std::optional<bool>(false));
        EXPECT_FALSE(std::filesystem::exists(dir + "/runtime/loftwing/a11y-on"));
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserCopyTest,
                         ::testing::Values(Browser{"firefox", &firefox, false}, Browser{"chromium", &chromium, true},
                                           Browser{"chromium_app", &chromiumApp, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace loftwing::desktop
