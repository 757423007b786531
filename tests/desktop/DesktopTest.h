#pragma once

#include "XvfbSession.h"
#include "program/X11Environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace loftwing {
// A rectangle in a failure message: origin and size, not its bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
}  // namespace loftwing

namespace loftwing::desktop {

// A file's whole text; empty when it cannot be read (a program's output, say).
std::string readFile(const std::string& path);
// A waitpid status, if any, of a process that exited by itself with this code.
bool exitedWith(const std::optional<int>& status, int code);

// The base of the end-to-end tests: a fresh virtual display with a window
// manager (openbox unless windowManager() names another), a temporary folder
// that holds XDG_CONFIG_HOME (with debugLogging switched on), XDG_STATE_HOME
// (the debug log) and XDG_RUNTIME_DIR, a QApplication on that display and the
// X11 environment the program runs on.
//
// Each test case needs a process of its own: the QApplication is bound to the
// test's display, which ends with the test. ctest runs every discovered case
// in its own process; run the binary by hand with --gtest_filter=One.Case.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Override to run under another window manager (WindowManager::None:
    // without one), or without the environment.
    virtual WindowManager windowManager() const { return WindowManager::Openbox; }
    virtual bool wantsEnvironment() const { return true; }
    // Override to let clients connect over TCP too (XvfbSession::tcpDisplay).
    virtual bool wantsTcpClients() const { return false; }
    // Settings files for the window manager (a path under its home, its text).
    virtual std::vector<std::pair<std::string, std::string>> windowManagerFiles() const { return {}; }

    Runtime& rt() { return env->runtime(); }

    // Waits until cond holds, running the Qt event loop meanwhile.
    // The time-out is generous: it matters only when the state never comes,
    // and a busy machine may take many seconds to start a client.
    bool waitFor(const std::function<bool()>& cond, double seconds = 30);
    // Runs the Qt event loop for this long. Only for pacing input that a
    // person would give over time, never to wait for a state.
    void pumpFor(double seconds);
    // Before checking that something did NOT happen: waits until the window
    // manager and the program under test have dealt with everything asked of
    // them so far. A round trip puts the program's requests at the server;
    // when w is given (the window whose handling by the window manager the
    // test is about), the window manager then manages a probe window of
    // ours, so it has handled the program's requests; and the program's own event
    // pump then delivers a root property change made after that, so it has
    // seen every event before it, the window manager's answers included.
    bool settle(xcb_window_t w = XCB_WINDOW_NONE);

    struct Client {
        pid_t pid = -1;
        xcb_window_t window = XCB_WINDOW_NONE;  // its first managed, viewable window
    };
    // Starts a client and waits until it has a managed, viewable window.
    Client startClient(const std::vector<std::string>& argv, const std::string& name);
    Client startFixture(const std::string& title, const std::vector<std::string>& extraArgs = {});
    Client startXterm(const std::string& title, const std::string& geometry = "80x24+200+150");
    Client startXclock();
    // Waits for the managed, viewable window with this WM_NAME (of any client).
    xcb_window_t windowNamed(const std::string& name);
    // Clicks into the window and waits until the window manager made it
    // active and raised it, and the program has had the events that say so.
    bool focus(xcb_window_t window);
    // Focuses a window of another application and waits until the program's
    // own detector finds it frontmost: the program learns of the change from
    // the server's events, a moment after the window manager made it.
    bool focusForeign(xcb_window_t window);

    // The debug log's messages (time stamps stripped), in order.
    std::vector<std::string> logMessages();
    // Waits until the debug log holds this message.
    bool waitForLogMessage(const std::string& message, double seconds = 30);
    // Where a fixture client of this test writes its events.
    std::string fixtureLog(const std::string& title) const { return dir + "/" + title + ".events"; }
    // A screenshot in the test's folder (and in $LOFTWING_DESKTOP_ARTIFACTS when set).
    std::string saveScreenshot(const std::string& name);

    std::string dir;
    std::unique_ptr<XvfbSession> session;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<X11Environment> env;
};

}  // namespace loftwing::desktop
