#include "DesktopTest.h"
#include "backends/linux/shell/QtShellApplication.h"
#include "backends/x11/connection/XReply.h"
#include "loftwing/pins/WindowDetector.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace loftwing::desktop {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

namespace {

int gArgc = 1;
char gArg0[] = "desktop_tests";
char* gArgv[] = {gArg0, nullptr};

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

void DesktopTest::SetUp() {
    char templ[] = "/tmp/loftwing-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    const std::string runtimeDir = dir + "/runtime";
    mkdir(runtimeDir.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    writeFile(dir + "/config/loftwing/defaults.json", "{\"debugLogging\": true}\n");

    session = std::make_unique<XvfbSession>(dir);
    ASSERT_TRUE(session->start(windowManager(), wantsTcpClients(), windowManagerFiles())) << session->problem();
    setenv("DISPLAY", session->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QtShellApplication>(gArgc, gArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!wantsEnvironment()) return;
    std::string problem;
    auto x = X11Environment::openDisplay("", problem);
    ASSERT_TRUE(x) << problem;
    env = std::make_unique<X11Environment>(std::move(x));
}

void DesktopTest::TearDown() {
    // In this order: whatever talks to the display goes before the display.
    env.reset();
    app.reset();
    session.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir);
    else std::fprintf(stderr, "desktop test files kept in %s\n", dir.c_str());
}

bool DesktopTest::waitFor(const std::function<bool()>& cond, double seconds) {
    return XvfbSession::waitUntil(cond, seconds, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

void DesktopTest::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool DesktopTest::settle(xcb_window_t w) {
    // The program talks through its own connection and through Qt's.
    std::vector<xcb_connection_t*> program{env->connection().connection()};
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) program.push_back(x11->connection());
    for (xcb_connection_t* c : program) {
        xcb_flush(c);
        XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    if (w != XCB_WINDOW_NONE && !session->windowManagerBarrier()) return false;
    static constexpr char kName[] = "_LOFTWING_TEST_SETTLE";
    const xcb_atom_t name = session->atom(kName);
    static std::uint32_t serial = 0;
    const std::uint32_t mine = ++serial;
    bool seen = false;
    const auto token = env->events().addHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        if (p.atom == name && p.window == session->root()) seen = true;
    });
    session->setRootCounter(kName, mine);
    const bool done = waitFor([&] { return seen; });
    env->events().removeHandler(token);
    return done;
}

DesktopTest::Client DesktopTest::startClient(const std::vector<std::string>& argv, const std::string& name) {
    Client c;
    c.pid = session->launch(argv, name);
    if (c.pid < 0) return c;
    waitFor([&] {
        auto windows = session->clientsOf(c.pid);
        if (windows.empty()) return false;
        c.window = windows.front();
        return true;
    });
    return c;
}

DesktopTest::Client DesktopTest::startFixture(const std::string& title, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv{XvfbSession::fixture("lw_fixture_client"), "--title", title, "--log",
                                  fixtureLog(title)};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return startClient(argv, "fixture-" + title);
}

DesktopTest::Client DesktopTest::startXterm(const std::string& title, const std::string& geometry) {
    // /bin/sh rather than the user's shell: its start-up files stay out of the test.
    return startClient({"xterm", "-T", title, "-geometry", geometry, "-e", "/bin/sh"}, "xterm-" + title);
}

DesktopTest::Client DesktopTest::startXclock() {
    return startClient({"xclock", "-geometry", "160x160+800+100"}, "xclock");
}

xcb_window_t DesktopTest::windowNamed(const std::string& name) {
    xcb_window_t found = XCB_WINDOW_NONE;
    waitFor([&] {
        for (xcb_window_t w : session->clientListStacking())
            if (session->windowName(w) == name && session->isViewable(w)) found = w;
        return found != XCB_WINDOW_NONE;
    });
    return found;
}

bool DesktopTest::focus(xcb_window_t window) {
    // The click focuses and raises. _NET_ACTIVE_WINDOW alone may still name
    // the window from before the click (focused when it was mapped, while a
    // later window is about to be focused over it); the raise shows that
    // the window manager has handled the click itself. Mutter drops a click
    // that comes right after a change of focus, before it has grabbed the
    // button on the window that lost the focus: click again while the
    // window manager has not acted on the click.
    bool handled = false;
    for (int attempt = 0; attempt < 5 && !handled; ++attempt) {
        if (!session->clickInto(window)) return false;
        handled = waitFor([&] { return session->activeWindow() == window && session->isRaised(window); }, 2);
    }
    if (!handled) return false;
    // The program learns of both from its own connection's events a moment
    // later; it has them once it has handled every event up to now.
    return !env || settle();
}

bool DesktopTest::focusForeign(xcb_window_t window) {
    if (!focus(window)) return false;
    return waitFor(
        [&] {
            auto front = WindowDetector::getFrontmostForeignWindow(rt());
            return front && front->windowID == window;
        },
        5);
}

std::vector<std::string> DesktopTest::logMessages() {
    std::vector<std::string> out;
    std::ifstream in(PrivateLogFile::standardPath());
    // "yyyy-MM-dd HH:mm:ss.SSS" and two spaces come first.
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > 25 ? line.substr(25) : line);
    return out;
}

bool DesktopTest::waitForLogMessage(const std::string& message, double seconds) {
    return waitFor(
        [&] {
            auto lines = logMessages();
            return std::find(lines.begin(), lines.end(), message) != lines.end();
        },
        seconds);
}

std::string DesktopTest::saveScreenshot(const std::string& name) {
    std::string path = dir + "/" + name + ".png";
    if (!session->screenshot(path)) return {};
    if (const char* artifacts = std::getenv("LOFTWING_DESKTOP_ARTIFACTS"); artifacts && *artifacts) {
        std::filesystem::create_directories(artifacts);
        std::filesystem::copy_file(path, std::string(artifacts) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return path;
}

}  // namespace loftwing::desktop
