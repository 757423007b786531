// The pin command and the tracker on a real display: the delegate launched
// on the X11 services, the command invoked in-process, real clients focused,
// closed and killed the way a person (or a crash) does it.
#include "DesktopTest.h"

#include "backends/sim/overlay/RecordingOverlayFactory.h"
#include "backends/sim/shell/RecordingShellParts.h"
#include "backends/sim/shell/SimStatusBar.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/pins/WindowDetector.h"

#include <QWidget>

#include <algorithm>
#include <csignal>

namespace loftwing::desktop {
namespace {

class PinCommandTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        shell = std::make_unique<RecordingShellParts>(journal);
        rt().statusBar = &statusBar;
        delegate = AppDelegate::create(rt(), overlays, *shell);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    }
    void TearDown() override {
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        DesktopTest::TearDown();
    }

    // onChange refreshes the icon; each refresh is one change of the pinned set.
    long changes() const { return statusBar.shown() ? statusBar.shown()->imageUpdates : 0; }
    bool pinned(xcb_window_t w) const { return delegate->tracker().isPinned(w); }
    std::string pinnedLine(const std::string& label, xcb_window_t w) const {
        return "togglePin: Pinned '" + label + "' (wid=" + std::to_string(w) + ")";
    }

    std::vector<std::string> journal;
    RecordingOverlayFactory overlays;
    std::unique_ptr<RecordingShellParts> shell;
    SimStatusBar statusBar;
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(PinCommandTest, PinsTheFocusedXtermAndUnpinsItOnTheSecondPress) {
    const Client term = startXterm("Pin me, xterm");
    ASSERT_NE(term.window, 0u);
    ASSERT_TRUE(focusForeign(term.window));

    delegate->togglePinFrontmostWindow();
    EXPECT_TRUE(waitForLogMessage(pinnedLine("Pin me, xterm", term.window)));
    EXPECT_TRUE(pinned(term.window));
    auto copy = overlays.latestFor(term.window);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pid, term.pid);
    ASSERT_EQ(delegate->tracker().pinnedWindows().size(), 1u);
    EXPECT_EQ(delegate->tracker().pinnedWindows().front().ownerName, "XTerm");

    delegate->togglePinFrontmostWindow();
    EXPECT_TRUE(waitForLogMessage("togglePin: Unpinned 'Pin me, xterm' (wid=" + std::to_string(term.window) + ")"));
    EXPECT_FALSE(pinned(term.window));
    EXPECT_EQ(copy->hideCount, 1);
}

TEST_F(PinCommandTest, ClosingThePinnedWindowDropsItWithinTwoSecondsWithOneChange) {
    // The fixture keeps running after its first window closes: only the
    // window is gone, so the tracker's pruning has to find out.
    startFixture("Alpha", {"--second-title", "Alpha keeps the client alive"});
    const xcb_window_t alpha = windowNamed("Alpha");
    const Client term = startXterm("Second pinned");
    ASSERT_NE(alpha, 0u);
    ASSERT_NE(term.window, 0u);

    ASSERT_TRUE(focus(alpha));
    delegate->togglePinFrontmostWindow();
    ASSERT_TRUE(waitForLogMessage(pinnedLine("Alpha", alpha)));
    // With one window pinned the command would unpin it; a second window is
    // pinned the way the menu does it.
    ASSERT_TRUE(focusForeign(term.window));
    auto front = WindowDetector::getFrontmostForeignWindow(rt());
    ASSERT_TRUE(front);
    ASSERT_EQ(front->windowID, term.window);
    delegate->tracker().pin(*front);
    ASSERT_TRUE(pinned(alpha) && pinned(term.window));

    const long before = changes();
    session->requestClose(alpha);
    ASSERT_TRUE(waitFor([&] { return !session->isViewable(alpha); }));
    // The prune runs every 2 seconds.
    EXPECT_TRUE(waitFor([&] { return !pinned(alpha); }, 10));
    EXPECT_EQ(changes() - before, 1);
    EXPECT_TRUE(pinned(term.window));
    EXPECT_EQ(overlays.latestFor(alpha)->hideCount, 1);
    // Nothing more happens on later prunes (run now rather than waited for).
    delegate->tracker().pruneClosedWindows();
    delegate->tracker().pruneClosedWindows();
    EXPECT_EQ(changes() - before, 1);
    EXPECT_EQ(delegate->tracker().pinnedWindows().size(), 1u);
}

TEST_F(PinCommandTest, KillingTheClientThatOwnsAPinnedWindowDropsIt) {
    const Client term = startXterm("Doomed xterm");
    const Client other = startFixture("Bystander");
    ASSERT_NE(term.window, 0u);
    ASSERT_NE(other.window, 0u);
    ASSERT_TRUE(focusForeign(term.window));
    delegate->togglePinFrontmostWindow();
    ASSERT_TRUE(pinned(term.window));
    ASSERT_TRUE(focusForeign(other.window));
    delegate->tracker().pin(*WindowDetector::getFrontmostForeignWindow(rt()));

    const long before = changes();
    // Killed and not reaped yet: the process is a zombie for a while, which
    // counts as ended.
    session->signal(term.pid, SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !pinned(term.window); }));
    EXPECT_EQ(changes() - before, 1);
    EXPECT_TRUE(pinned(other.window));
    EXPECT_EQ(overlays.latestFor(term.window)->hideCount, 1);
}

TEST_F(PinCommandTest, WithNothingForeignFocusedTheCommandFindsNoWindow) {
    const Client term = startXterm("Not focused");
    ASSERT_NE(term.window, 0u);

    // Nothing focused: a click on the bare desktop leaves no window active.
    ASSERT_TRUE(focusForeign(term.window));
    session->click(1270, 1015);
    ASSERT_TRUE(waitFor([&] { return session->activeWindow() == XCB_WINDOW_NONE; }));
    delegate->togglePinFrontmostWindow();
    EXPECT_TRUE(waitForLogMessage("togglePin: No foreign window found"));
    EXPECT_TRUE(delegate->tracker().pinnedWindows().empty());

    // Loftwing's own window focused.
    QWidget own;
    own.setWindowTitle("Loftwing's own window");
    own.setGeometry(700, 500, 300, 200);
    own.show();
    xcb_window_t ownWindow = XCB_WINDOW_NONE;
    ASSERT_TRUE(waitFor([&] {
        auto mine = session->clientsOf(getpid());
        if (!mine.empty()) ownWindow = mine.front();
        return ownWindow != XCB_WINDOW_NONE;
    }));
    ASSERT_TRUE(focus(ownWindow));
    auto noWindowLines = [&] {
        auto lines = logMessages();
        return std::count(lines.begin(), lines.end(), "togglePin: No foreign window found");
    };
    const auto before = noWindowLines();
    delegate->togglePinFrontmostWindow();
    EXPECT_TRUE(waitFor([&] { return noWindowLines() == before + 1; }));
    EXPECT_TRUE(delegate->tracker().pinnedWindows().empty());
    EXPECT_FALSE(pinned(term.window));
}

}  // namespace
}  // namespace loftwing::desktop
