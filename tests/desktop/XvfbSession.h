#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loftwing::desktop {

// A virtual X display of the test's own: Xvfb on a display it picks itself
// (-displayfd), 1280x1024 at 24 bits, with openbox managing it, plus the
// clients the test starts. Drives input through XTest and asks the window
// manager for what a taskbar or pager would (activate, close, minimise,
// move to a desktop).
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

    // Starts Xvfb, then (when withWindowManager) openbox, and waits until
    // the window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
    // False, with problem() saying why, when it cannot.
    bool start(bool withWindowManager = true);
    const std::string& problem() const { return problem_; }
    const std::string& display() const { return display_; }  // ":N"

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

    // The harness's own connection, for checks made the way any client sees the display.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const;

    // What the window manager and the clients say right now.
    std::vector<xcb_window_t> clientListStacking();  // bottom to top
    xcb_window_t activeWindow();                     // 0: none
    std::optional<std::uint32_t> windowPid(xcb_window_t w);
    std::string windowName(xcb_window_t w);           // WM_NAME
    std::optional<Rect> clientRect(xcb_window_t w);   // in root coordinates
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
    // Asks the window manager to set and then clear a passing state of w
    // (_NET_WM_STATE_MODAL, which changes nothing for a window that is no
    // one's transient; unlike demands-attention it is granted to the focused
    // window too) and waits until it has done both:
    // it handles requests in order, so by then it has handled every request
    // any client made before this call. False on time-out.
    bool windowManagerBarrier(xcb_window_t w);
    // Sends our fixture client's window a mark (see lw_fixture_client), after
    // every event the server has taken so far.
    void mark(xcb_window_t w);
    // Sets a CARDINAL property of the root window, for clients watching it.
    void setRootCounter(const char* name, std::uint32_t value);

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
    void sendToRoot(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0);
    void fakeKey(xcb_keycode_t code, bool press);
    void sync();

    std::string workDir_;
    std::string display_;
    std::string problem_;
    std::vector<Child> children_;  // in the order started
    xcb_connection_t* connection_ = nullptr;
};

}  // namespace loftwing::desktop
