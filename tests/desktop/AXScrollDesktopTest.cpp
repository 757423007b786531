// Accessibility scrolling through the program's own X11 path: the window
// list and the window element from EWMH, the tree inside the window from
// AT-SPI, the scroller's queue and its probe, against a real Qt 6 client.
// The accessibility bus is the process's one (AccessibilityBus): libatspi
// cannot move to another, so each case must find the same bus whatever ran
// before it in the process.
#include "AccessibilityBus.h"
#include "DesktopTest.h"
#include "backends/linux/atspi/AtspiTree.h"
#include "loftwing/input/AXScroller.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace loftwing::desktop {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AXScrollDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        // Before Qt starts: the variables libatspi and Qt's loop must see.
        AtspiTree::prepareProcessEnvironment();
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // A session bus of the test's own, a child of the display session.
        const auto address = session->startSessionBus();
        ASSERT_TRUE(address) << "the session bus did not start (see " << dir << "/dbus-daemon.log)";
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        // The process's one accessibility bus (see AccessibilityBus), where
        // the Qt client and our tree meet whatever ran before.
        std::string problem;
        ASSERT_TRUE(AccessibilityBus::ensure(problem)) << problem;
        busAddress = AccessibilityBus::announce(*address, problem);
        ASSERT_TRUE(busAddress) << problem;
        tree = std::make_unique<AtspiTree>();
        env->accessibility().setInWindowTree(tree.get());
    }
    void TearDown() override {
        busAddress.reset();
        DesktopTest::TearDown();  // ends the accessibility queue first
        tree.reset();
    }

    // Our Qt client with a long text; it prints "scroll <value> <min> <max>".
    Client startQtText(const std::string& title) {
        Client c;
        c.pid = session->launch({XvfbSession::fixture("lw_atspi_qt_text"), title, "400"}, "qt-text",
                                {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        waitFor([&] {
            auto windows = session->clientsOf(c.pid);
            if (windows.empty()) return false;
            c.window = windows.front();
            return true;
        });
        return c;
    }
    std::optional<int> lastScrollValue() {
        std::istringstream in(readText(dir + "/qt-text.log"));
        std::optional<int> last;
        for (std::string line; std::getline(in, line);) {
            std::array<int, 3> v{};
            if (std::sscanf(line.c_str(), "scroll %d %d %d", &v[0], &v[1], &v[2]) == 3) last = v[0];
        }
        return last;
    }
    // A newly started application takes a few seconds to appear on the
    // accessibility bus; until then a step finds nothing (and caches
    // nothing). Scrolls down step by step, as a person would, until the
    // client reports a position below the top.
    bool scrollDownUntilItMoves(const Client& c) {
        return waitFor(
            [&] {
                AXScroller::scroll(rt(), c.pid, c.window, -300, centreOf(c.window));
                // The step is done once the scroller's queue has run a task
                // queued after it; the client reports a move soon after.
                auto stepped = std::make_shared<std::atomic<bool>>(false);
                AXScroller::queue(rt()).async([stepped] { *stepped = true; });
                waitFor([&] { return stepped->load(); });
                return waitFor([&] { return lastScrollValue().value_or(0) > 0; }, 1);
            },
            25);
    }
    Point centreOf(xcb_window_t window) {
        auto list = rt().windowServer.copyWindowInfo(WindowListOption::IncludingWindow, window);
        auto entries = list ? list->arrayOfDictionaries() : std::nullopt;
        if (!entries || entries->empty()) return {};
        auto b = windowBounds(*entries->front());
        return b ? Point{b->midX(), b->midY()} : Point{};
    }

    std::unique_ptr<QObject> busAddress;
    std::unique_ptr<AtspiTree> tree;
};

TEST_F(AXScrollDesktopTest, AScrollStepMovesTheBarUnderThePointWithoutActivating) {
    auto other = startXterm("Active terminal");
    ASSERT_TRUE(focus(other.window));
    auto qt = startQtText("Long text");
    ASSERT_GT(qt.pid, 0);
    ASSERT_NE(qt.window, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(other.window));
    const auto activeBefore = session->activeWindow();

    rt().defaults.setDouble("axScrollSensitivity", 0.001);
    // A positive delta lowers the bar's value; a negative one scrolls down.
    ASSERT_TRUE(scrollDownUntilItMoves(qt))
        << "the Qt client never reported a scroll; log: " << ::testing::PrintToString(logMessages());
    const int down = *lastScrollValue();
    AXScroller::scroll(rt(), qt.pid, qt.window, 150, centreOf(qt.window));
    EXPECT_TRUE(waitFor([&] { return lastScrollValue().value_or(down) < down; }, 10));
    EXPECT_EQ(session->activeWindow(), activeBefore);

    // The areas were resolved once and logged with their shape.
    int resolved = 0;
    for (const auto& l : logMessages()) resolved += l.starts_with("axscroll: resolved 1 scrollable area(s) for wid=");
    EXPECT_EQ(resolved, 1);
}

TEST_F(AXScrollDesktopTest, ProbeFindsTheRouteWorks) {
    auto other = startXterm("Active terminal");
    auto qt = startQtText("Probed text");
    ASSERT_NE(qt.window, XCB_WINDOW_NONE);
    ASSERT_TRUE(focus(other.window));
    ASSERT_TRUE(scrollDownUntilItMoves(qt));  // the client is on the bus now
    rt().defaults.setBool("axScrollProbe", true);
    AXScroller::probe(rt(), qt.pid, qt.window);
    EXPECT_TRUE(waitForLogMessage("axprobe: RESULT \u2014 SCROLLED, and focus did not move. This route WORKS.", 15))
        << ::testing::PrintToString(logMessages());
}

TEST_F(AXScrollDesktopTest, AWindowOutsideAtSpiScrollsNothingAndSaysSo) {
    auto xterm = startXterm("Plain terminal");  // xterm takes no part in AT-SPI
    ASSERT_NE(xterm.window, XCB_WINDOW_NONE);
    AXScroller::scroll(rt(), xterm.pid, xterm.window, -10, centreOf(xterm.window));
    EXPECT_TRUE(waitForLogMessage("axscroll: no settable scroll bar in wid=" + std::to_string(xterm.window) +
                                  "; scrolling unavailable here"));
}

}  // namespace
}  // namespace loftwing::desktop
