#pragma once

#include "WindowManager.h"

#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loftwing::desktop {

// A virtual X display of the test's own: Xvfb on a display it picks itself
// (-displayfd), 1280x1024 at 24 bits, with a window manager managing it
// (openbox unless the test names another), plus the clients the test
// starts. Drives input through XTest and asks the window manager for what a
// taskbar or pager would (activate, close, minimise, move to a desktop).
//
// Every process started here is ended by its pid when the session ends
// (SIGTERM, then SIGKILL after a grace period) and reaped; a process that
// outlives the test process is killed by the kernel (PR_SET_PDEATHSIG).
class XvfbSession {
public:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // workDir holds the processes' output (<name>.log).
    explicit XvfbSession(std::string workDir);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Starts Xvfb, then the window manager (none for WindowManager::None)
    // with what it needs (WindowManagerCommand), and waits until it manages
    // windows: its _NET_SUPPORTING_WM_CHECK window points at itself, a
    // compositing one owns _NET_WM_CM_S0, and a probe window mapped then is
    // managed (WM_STATE) and, once destroyed, unlisted again.
    // With listenTcp the server also takes clients over TCP (on
    // tcpDisplay()), as a client of another host would connect.
    // windowManagerFiles are settings files (a path under the window
    // manager's home and its text) written besides its own.
    // False, with problem() saying why, when it cannot.
    bool start(WindowManager wm = WindowManager::Openbox, bool listenTcp = false,
               const std::vector<std::pair<std::string, std::string>>& windowManagerFiles = {});
    // Takes a display that another server started here runs (XWayland,
    // started by a Wayland compositor), instead of an Xvfb of its own: the
    // clients launched from now on run on it and the queries below read it.
    // False, with problem() saying why, when it cannot be reached.
    bool attach(const std::string& display);
    const std::string& problem() const { return problem_; }
    const std::string& display() const { return display_; }  // ":N"
    // By address, not by name: a fresh system may have no /etc/hosts to name localhost.
    std::string tcpDisplay() const { return "127.0.0.1" + display_; }  // "127.0.0.1:N"
    // The window manager's process; -1 without one.
    pid_t windowManagerPid() const { return windowManager_; }
    // The Xvfb this session started, or -1 (none, or a display of another's).
    pid_t serverPid() const {
        for (const Child& c : children_)
            if (c.name == "Xvfb") return c.pid;
        return -1;
    }

    // Starts a program on the display (argv[0] is looked up in PATH);
    // output goes to <workDir>/<name>.log. extraEnvironment entries
    // ("NAME=value") replace the test's own, DISPLAY included. The pid, or -1.
    pid_t launch(const std::vector<std::string>& argv, const std::string& name,
                 const std::vector<std::string>& extraEnvironment = {});
    // Ends a process started here: SIGTERM, SIGKILL after graceSeconds; reaps it.
    // The exit status as waitpid gives it, or nothing when it was not ours.
    std::optional<int> end(pid_t pid, double graceSeconds = 3.0);
    // Sends a signal without waiting or reaping.
    void signal(pid_t pid, int signalNumber);
    // Waits for a process started here to exit by itself; its status, or nothing on time-out.
    std::optional<int> waitForExit(pid_t pid, double seconds);
    // Starts a D-Bus session bus as a process of the session (not
    // daemonised as dbus-launch does it, so it ends with the session), with
    // the standard session configuration (services such as the
    // accessibility bus are activated on it). Its address once it listens;
    // nothing when it did not start (see <workDir>/dbus-daemon.log).
    std::optional<std::string> startSessionBus();

    // The harness's own connection, for checks made the way any client sees the display.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const;

    // What the window manager and the clients say right now.
    // Bottom to top. Before a window manager's first restacking (xfwm4 sets
    // the stacking list only then), its _NET_CLIENT_LIST in mapping order.
    std::vector<xcb_window_t> clientListStacking();
    xcb_window_t activeWindow();  // 0: none
    std::optional<std::uint32_t> windowPid(xcb_window_t w);
    std::string windowName(xcb_window_t w);          // WM_NAME
    std::optional<Rect> clientRect(xcb_window_t w);  // in root coordinates
    bool isViewable(xcb_window_t w);
    std::vector<xcb_atom_t> netWmState(xcb_window_t w);
    xcb_atom_t atom(const char* name);
    // Whether the window manager stacks w above every other client it keeps
    // in the same layer: only windows kept above (_NET_WM_STATE_ABOVE, docks,
    // notifications) and w's own transients are above it.
    bool isRaised(xcb_window_t w);

    // The managed, viewable client windows of a process, front to back.
    std::vector<xcb_window_t> clientsOf(pid_t pid);

    // Input, through XTest, as a person would give it.
    void movePointer(int x, int y);
    void click(int x, int y, int button = 1);
    void typeText(const std::string& text);  // letters, digits, space and '\n'
    // The first key code that gives this keysym; 0 when no key does.
    xcb_keycode_t keycodeOf(xcb_keysym_t sym);
    // Runs xdotool with these arguments, as a person at this display's
    // keyboard and pointer, to its end. Whether it succeeded.
    bool xdotool(const std::vector<std::string>& args);
    // Clicks a point of a client window that no other window covers (the
    // middle when it is free), so the window manager focuses it. False when
    // no such point was found.
    bool clickInto(xcb_window_t w);
    // The child of the root window that holds w (its frame, when managed).
    xcb_window_t topLevelOf(xcb_window_t w);
    // The child of the root window under a point of the screen.
    xcb_window_t topLevelAt(int x, int y);

    // Requests to the window manager, as a taskbar or pager sends them.
    void requestActivate(xcb_window_t w);
    void requestClose(xcb_window_t w);
    void requestMinimise(xcb_window_t w);
    void requestDesktop(xcb_window_t w, std::uint32_t desktop);
    // Maps a probe window and waits until the window manager has managed it
    // and, once it is destroyed, let it go again: it handles requests in
    // order, so by then it has handled every request any client made before
    // this call. The probe asks for no focus, and nothing else is restacked
    // or changed, so this works under every window manager and disturbs no
    // test. False on time-out.
    bool windowManagerBarrier();
    // Sends our fixture client's window a mark (see lw_fixture_client), after
    // every event the server has taken so far.
    void mark(xcb_window_t w);
    // Sets a CARDINAL property of the root window, for clients watching it.
    void setRootCounter(const char* name, std::uint32_t value);

    // Changes the screens as a display settings tool would, with RandR on the
    // harness's connection: the monitor shows a mode of width x height (made
    // when the server has none of that size) and the root window takes that
    // size; with monitorOn false the monitor is switched off and only the
    // root window changes. Xvfb's root window can shrink below its starting
    // size and grow back, not beyond. False, with problem() saying why, when
    // the server refuses.
    bool changeScreen(int width, int height, bool monitorOn = true);

    // The colour (0xRRGGBB) of one pixel of the screen.
    std::optional<std::uint32_t> pixel(int x, int y);
    // Saves the screen as a PNG (ImageMagick's import). True when written.
    bool screenshot(const std::string& path);

    // Polls cond every 10 ms, calling pump between polls, until it holds or
    // seconds pass. Whether it held.
    static bool waitUntil(const std::function<bool()>& cond, double seconds, const std::function<void()>& pump = {});

    // Where the fixture clients are.
    static std::string fixture(const std::string& name);

private:
    struct Child {
        pid_t pid;
        std::string name;
    };
    pid_t spawn(const std::vector<std::string>& argv, const std::string& logName,
                const std::vector<std::string>& extraEnvironment, int inheritFd);
    // Starts a program that writes one line to its descriptor 3 once it is
    // ready (Xvfb's display, the bus's address); that line, or empty.
    std::string launchAndReadLine(const std::vector<std::string>& argv, const std::string& logName,
                                  const std::vector<std::string>& extraEnvironment, double seconds);
    bool startWindowManager(WindowManager wm, const std::vector<std::pair<std::string, std::string>>& files);
    // Maps a probe window, waits until the window manager manages it,
    // destroys it and waits until the manager has let it go.
    bool managesAWindow();
    // A D-Bus session bus for the window manager: no service files, so it
    // starts nothing. Its address, or empty.
    std::string startWindowManagerBus();
    // The window of a selection's owner, or none.
    xcb_window_t selectionOwner(const std::string& selection);
    std::vector<xcb_window_t> windowList(const char* property);
    void sendToRoot(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0);
    void fakeKey(xcb_keycode_t code, bool press);
    void sync();

    std::string workDir_;
    std::string display_;
    std::string problem_;
    std::vector<Child> children_;  // in the order started
    xcb_connection_t* connection_ = nullptr;
    pid_t windowManager_ = -1;
};

}  // namespace loftwing::desktop
