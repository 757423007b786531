// The loftwing program itself: start-up on a display, shutdown on signals,
// and the messages when there is no display or no usable window manager.
#include "DesktopTest.h"

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace loftwing::desktop {
namespace {

class ProgramTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    struct Run {
        std::optional<int> status;  // as waitpid gives it
        std::string output;         // stdout and stderr
    };
    pid_t start(const std::vector<std::string>& environment = {}) {
        return session->launch({LOFTWING_PROGRAM}, "loftwing", environment);
    }
    Run finish(pid_t pid, double seconds = 10) {
        Run r;
        r.status = session->waitForExit(pid, seconds);
        r.output = readFile(dir + "/loftwing.log");
        return r;
    }
    static bool exitedWith(const Run& r, int code) {
        return r.status && WIFEXITED(*r.status) && WEXITSTATUS(*r.status) == code;
    }
};

TEST_F(ProgramTest, LaunchesOnTheDisplayAndShutsDownOnSigtermAndSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        std::filesystem::remove(PrivateLogFile::standardPath());
        const pid_t pid = start();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForLogMessage("Launched successfully", 10)) << readFile(dir + "/loftwing.log");
        const auto lines = logMessages();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Accessibility trusted: true"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "PostEvent access: true  ListenEvent access: true"),
                  lines.end());
        // Running, it owns no window: nothing of it shows in a taskbar.
        EXPECT_TRUE(session->clientsOf(pid).empty());

        session->signal(pid, sig);
        const Run r = finish(pid);
        EXPECT_TRUE(exitedWith(r, 0)) << r.output;
        EXPECT_EQ(r.output.find("loftwing:"), std::string::npos) << r.output;
    }
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndFails) {
    struct Case {
        const char* display;
        const char* says;
    };
    const Case cases[] = {
        {"", "no X display: the DISPLAY environment variable is not set"},
        {":987", "cannot open the X display \":987\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const Run r = finish(start({std::string("DISPLAY=") + c.display}));
        EXPECT_TRUE(exitedWith(r, 3)) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // One sentence, not a crash report.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

class ProgramWithoutWindowManagerTest : public ProgramTest {
protected:
    WindowManager windowManager() const override { return WindowManager::None; }

    // Claims a window manager on the root window the way one announces itself.
    void pretendWindowManager(bool checkPointsAtItself, const std::vector<const char*>& supported) {
        xcb_connection_t* c = session->connection();
        const xcb_window_t check = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, check, session->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = session->atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, session->root(), checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
        if (checkPointsAtItself)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
        std::vector<xcb_atom_t> atoms;
        atoms.reserve(supported.size());
        for (const char* name : supported) atoms.push_back(session->atom(name));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, session->root(), session->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
        xcb_flush(c);
        session->activeWindow();  // a round trip: the server has it all
    }
};

TEST_F(ProgramWithoutWindowManagerTest, WithoutAUsableWindowManagerItSaysSoAndFails) {
    Run r = finish(start());
    EXPECT_TRUE(exitedWith(r, 3)) << r.output;
    EXPECT_NE(r.output.find("no window manager is running"), std::string::npos) << r.output;

    // A check window that does not point at itself was left by a window
    // manager that is gone.
    pretendWindowManager(false, {"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW"});
    r = finish(start());
    EXPECT_TRUE(exitedWith(r, 3)) << r.output;
    EXPECT_NE(r.output.find("stale"), std::string::npos) << r.output;

    // A window manager without the stacking list is of no use.
    pretendWindowManager(true, {"_NET_ACTIVE_WINDOW"});
    r = finish(start());
    EXPECT_TRUE(exitedWith(r, 3)) << r.output;
    EXPECT_NE(r.output.find("does not support _NET_CLIENT_LIST_STACKING"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("_NET_ACTIVE_WINDOW"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace loftwing::desktop
