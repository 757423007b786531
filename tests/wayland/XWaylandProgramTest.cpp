// The loftwing program on a Wayland session, through XWayland: sway's
// headless backend, an X11 client pinned, a native Wayland window (foot) in
// front of it, and a person's pointer and keyboard given through the
// compositor (lw_wayland_input), as a user of a wlroots desktop has them.
#include "WaylandSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace loftwing::wayland {
namespace {

constexpr double kWait = 30;  // generous: the suite also runs beside a full CPU load
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long countOf(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class XWaylandProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = WaylandSession::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "not installed: " << missing << " (scripts/install-deps installs them)";
        char templ[] = "/tmp/loftwing-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        session = std::make_unique<WaylandSession>(dir);
        ASSERT_TRUE(session->start()) << session->problem();
        std::filesystem::create_directories(dir + "/config/loftwing");
        std::filesystem::create_directories(dir + "/runtime");
        std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
        std::ofstream(dir + "/config/loftwing/defaults.json") << "{\"debugLogging\": true}\n";
    }
    void TearDown() override {
        session.reset();
        if (dir.empty()) return;
        if (!HasFailure()) std::filesystem::remove_all(dir);
        else std::fprintf(stderr, "wayland test files kept in %s\n", dir.c_str());
    }

    // The program's environment: its own folders, and the Wayland session it runs in.
    std::vector<std::string> programEnvironment() const {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + dir + "/config", "XDG_STATE_HOME=" + dir + "/state",
                                     "XDG_RUNTIME_DIR=" + dir + "/runtime", "DBUS_SESSION_BUS_ADDRESS="};
        for (const auto& e : session->waylandEnvironment()) env.push_back(e);
        return env;
    }
    std::string programLog() const { return readFile(dir + "/state/loftwing/loftwing.log"); }
    bool waitForLog(const std::string& text) {
        return desktop::XvfbSession::waitUntil([&] { return programLog().find(text) != std::string::npos; }, kWait);
    }
    bool waitFor(const std::function<bool()>& cond) { return desktop::XvfbSession::waitUntil(cond, kWait); }

    xcb_window_t windowOf(pid_t pid) {
        xcb_window_t found = XCB_WINDOW_NONE;
        waitFor([&] {
            const auto windows = session->x().clientsOf(pid);
            if (!windows.empty()) found = windows.front();
            return found != XCB_WINDOW_NONE;
        });
        return found;
    }
    // Whether a window (a copy's panel) is mapped.
    bool panelMapped(xcb_window_t panel) {
        xcb_connection_t* c = session->x().connection();
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, panel),
                                                                               nullptr);
        const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(a);
        return mapped;
    }
    // The top-level panel that lies exactly over rect: the copy.
    xcb_window_t panelOver(const desktop::XvfbSession::Rect& rect) {
        xcb_connection_t* c = session->x().connection();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, session->x().root()), nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
                const bool overrideRedirect = a && a->override_redirect;
                std::free(a);
                const auto r = session->x().clientRect(children[i]);
                if (overrideRedirect && r && r->x == rect.x && r->y == rect.y && r->width == rect.width &&
                    r->height == rect.height)
                    found = children[i];
            }
        }
        std::free(tree);
        return found;
    }

    // The output as a PNG in the test's folder (and in $LOFTWING_DESKTOP_ARTIFACTS when set).
    void saveScreenshot(const std::string& name) {
        const std::string path = dir + "/" + name + ".png";
        if (!session->screenshot(path)) return;
        if (const char* artifacts = std::getenv("LOFTWING_DESKTOP_ARTIFACTS"); artifacts && *artifacts) {
            std::filesystem::create_directories(artifacts);
            std::filesystem::copy_file(path, std::string(artifacts) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    std::string dir;
    std::unique_ptr<WaylandSession> session;
};

TEST_F(XWaylandProgramTest, TheCopyShowsOverANativeWindowTakesClicksAndStepsBehindItsTarget) {
    desktop::XvfbSession& x = session->x();
    const std::string fixtureLog = dir + "/target-events.log";
    const pid_t targetPid = x.launch({desktop::XvfbSession::fixture("lw_fixture_client"), "--title", "Target", "--log",
                                      fixtureLog, "--geometry", "400x300+0+0"},
                                     "target");
    const xcb_window_t target = windowOf(targetPid);
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(session->command("[title=\"Target\"] move position 100 100"));
    ASSERT_TRUE(waitFor([&] { return x.clientRect(target) && x.clientRect(target)->x < 200; }));
    const desktop::XvfbSession::Rect where = *x.clientRect(target);

    // A native Wayland window over most of it, with the keyboard: XWayland
    // knows nothing of it, so it is in no window list and the X side has no
    // active window.
    ASSERT_GE(x.launch({"foot", "-T", "Cover", "-W", "60x20", "/bin/sh"}, "foot", session->waylandEnvironment()), 0);
    ASSERT_TRUE(waitFor([&] { return session->focusedTitle() == "Cover"; }));
    ASSERT_TRUE(session->command("[app_id=\"foot\"] move position " + std::to_string(where.x + 200) + " " +
                                 std::to_string(where.y + 25)));
    EXPECT_EQ(x.clientListStacking(), std::vector<xcb_window_t>{target});
    EXPECT_TRUE(waitFor([&] { return x.activeWindow() == XCB_WINDOW_NONE; }));
    // In the target's green quadrant, under foot; and a point of foot beside the target.
    const int px = where.x + where.width * 3 / 4, py = where.y + where.height / 4;
    const int localX = px - where.x, localY = py - where.y;
    const int besideX = where.x + where.width + 50, besideY = where.y + 100;
    ASSERT_TRUE(waitFor([&] { return session->pixel(px, py) && *session->pixel(px, py) != kGreen; }))
        << "foot does not cover the target";

    const pid_t program = x.launch({LOFTWING_PROGRAM}, "loftwing", programEnvironment());
    ASSERT_TRUE(waitForLog("Launched successfully")) << programLog();
    EXPECT_NE(programLog().find("Wayland session: running on XWayland (DISPLAY=" + session->display() + ")"),
              std::string::npos);

    // The shortcut, with the X11 window at the keyboard: XWayland sees it.
    ASSERT_TRUE(session->command("[title=\"Target\"] focus"));
    ASSERT_TRUE(waitFor([&] { return x.activeWindow() == target; }));
    ASSERT_TRUE(session->typeKeys("ctrl super p"));
    ASSERT_TRUE(waitForLog("togglePin: Pinned 'Target' (wid=" + std::to_string(target) + ")")) << programLog();

    // Foot in front: the copy stands over it, live.
    ASSERT_TRUE(session->command("[app_id=\"foot\"] focus"));
    ASSERT_TRUE(waitFor([&] { return session->focusedTitle() == "Cover" && x.activeWindow() == XCB_WINDOW_NONE; }));
    EXPECT_TRUE(waitFor([&] { return session->pixel(px, py) == kGreen; })) << "the copy does not show over foot";
    const auto beside = session->pixel(besideX, besideY);
    EXPECT_TRUE(beside && *beside != kGreen && *beside != kRed);
    saveScreenshot("xwayland-copy-over-foot");
    x.signal(targetPid, SIGHUP);  // the fixture turns its colours one quadrant on
    EXPECT_TRUE(waitFor([&] { return session->pixel(px, py) == kRed; })) << "the copy is not live";

    // A click of the compositor's pointer on the copy reaches the target,
    // and foot keeps the keyboard.
    ASSERT_TRUE(session->command("seat seat0 cursor set " + std::to_string(px) + " " + std::to_string(py)));
    ASSERT_TRUE(session->command("seat seat0 cursor press button1"));
    ASSERT_TRUE(session->command("seat seat0 cursor release button1"));
    const std::string press = "button-press button=1 x=" + std::to_string(localX) + " y=" + std::to_string(localY) +
                              " ";
    EXPECT_TRUE(waitFor([&] {
        const std::string events = readFile(fixtureLog);
        const auto at = events.find(press);
        return at != std::string::npos && events.find("send-event=1", at) != std::string::npos;
    })) << readFile(fixtureLog);
    EXPECT_EQ(session->focusedTitle(), "Cover");
    EXPECT_EQ(x.activeWindow(), XCB_WINDOW_NONE);

    // The shortcut with foot at the keyboard goes to foot, never to XWayland:
    // the next one, typed on the target, is the only toggle after the pin.
    ASSERT_TRUE(session->typeKeys("ctrl super p"));

    // The target in front: the copy steps behind it (unmapped, as XWayland's
    // window manager composites).
    const xcb_window_t panel = panelOver(*x.clientRect(target));
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(panelMapped(panel));
    ASSERT_TRUE(session->command("[title=\"Target\"] focus"));
    ASSERT_TRUE(waitFor([&] { return x.activeWindow() == target; }));
    EXPECT_TRUE(waitFor([&] { return !panelMapped(panel); })) << programLog();

    ASSERT_TRUE(session->typeKeys("ctrl super p"));
    ASSERT_TRUE(waitForLog("togglePin: Unpinned 'Target'")) << programLog();
    EXPECT_EQ(countOf(programLog(), "togglePin: "), 2) << programLog();

    x.signal(program, SIGTERM);
    const auto status = x.waitForExit(program, kWait);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace loftwing::wayland
