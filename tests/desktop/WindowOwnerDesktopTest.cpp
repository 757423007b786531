// Who owns a window, on a real display: a window that sets no _NET_WM_PID,
// one whose _NET_WM_PID is not its client's, and one whose process is on
// another host (through a local forwarder, or connected over TCP) all get an
// owner, can be pinned, stay pinned while they are open and go when they are
// closed; switching to a pinned window activates exactly that window.
#include "DesktopTest.h"
#include "OverlayTestSupport.h"
#include "ProgramInProcess.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/windows/X11WindowOwner.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "loftwing/pins/WindowDetector.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>

namespace loftwing::desktop {
namespace {

// A pid no process has, here or anywhere (above the kernel's largest pid).
const std::string kNoSuchPid = "2147483000";

struct OwnerCase {
    std::string title;
    std::vector<std::string> args;
    bool overTcp = false;
    bool ownedByItsXClient = false;  // else by its own process
    std::string foundBy;
};

const OwnerCase kPlain{"Plain", {}, false, false, "_NET_WM_PID"};
const OwnerCase kNoPid{"No pid", {"--no-pid"}, false, false, "X-Resource"};
// A process of another pid namespace names itself by a pid of its own.
const OwnerCase kForeignPid{"Foreign pid", {"--fake-pid", kNoSuchPid}, false, false, "X-Resource"};
// ssh's X11 forwarding: the local client is ssh, the window's process is on
// the other host, and its pid may well name some local process (here init).
const OwnerCase kForwarded{
    "Forwarded", {"--fake-pid", "1", "--client-machine", "elsewhere.example.org"}, false, true, "X client"};
const OwnerCase kOverTcp{"Over TCP", {}, true, false, "_NET_WM_PID"};
const OwnerCase kRemoteOverTcp{
    "Remote over TCP", {"--fake-pid", kNoSuchPid, "--client-machine", "elsewhere"}, true, true, "X client"};
const OwnerCase kNoPidOverTcp{"No pid over TCP", {"--no-pid"}, true, true, "X client"};

class WindowOwnerTest : public DesktopTest {
protected:
    bool wantsTcpClients() const override { return true; }

    struct Started {
        pid_t pid = -1;
        xcb_window_t window = XCB_WINDOW_NONE;
        ProcessID owner = 0;  // what the owner must be
    };
    Started start(const OwnerCase& c, int x, int y, const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv{XvfbSession::fixture("lw_fixture_client"),
                                      "--title",
                                      c.title,
                                      "--log",
                                      fixtureLog(c.title),
                                      "--geometry",
                                      "240x160+" + std::to_string(x) + "+" + std::to_string(y)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), more.begin(), more.end());
        std::vector<std::string> environment;
        if (c.overTcp) environment.push_back("DISPLAY=" + session->tcpDisplay());
        Started s;
        s.pid = session->launch(argv, "fixture-" + c.title, environment);
        s.window = windowNamed(c.title);
        const std::uint32_t idMask = xcb_get_setup(session->connection())->resource_id_mask;
        s.owner = c.ownedByItsXClient ? X11WindowOwner::forXClient(s.window & ~idMask) : s.pid;
        return s;
    }
    std::optional<ProcessID> listedOwner(xcb_window_t w) {
        auto list = rt().windowServer.copyWindowInfo(WindowListOption::IncludingWindow, w);
        if (!list || !list->arrayOfDictionaries() || list->arrayOfDictionaries()->size() != 1) return std::nullopt;
        const Value* owner = find(*list->arrayOfDictionaries()->front(), WindowInfoKey::OwnerPID);
        return owner ? owner->int32Value() : std::nullopt;
    }
    std::size_t logCount(const std::string& message) {
        const auto lines = logMessages();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
    }
    std::vector<ProcessID> activated, terminated;
    void observeWorkspace() {
        auto& center = rt().workspace.notificationCenter();
        activations = center.addObserver(WorkspaceNotification::DidActivateApplication, [this](const Notification& n) {
            if (auto running = applicationFrom(n)) activated.push_back(running->processIdentifier);
        });
        terminations = center.addObserver(WorkspaceNotification::DidTerminateApplication,
                                          [this](const Notification& n) {
                                              if (auto running = applicationFrom(n))
                                                  terminated.push_back(running->processIdentifier);
                                          });
    }
    NotificationCenter::Token activations, terminations;
    bool announced(ProcessID owner) { return std::count(terminated.begin(), terminated.end(), owner) > 0; }
    // A local client that is started and ended: once its end is announced,
    // the workspace has checked every owner it knows since it started.
    void startAndEndAWitness(const std::string& title) {
        const pid_t witness = session->launch({XvfbSession::fixture("lw_fixture_client"), "--title", title,
                                               "--geometry", "100x80+1100+900"},
                                              "fixture-" + title);
        ASSERT_NE(windowNamed(title), 0u);
        // The window manager focuses it: then the workspace knows it.
        ASSERT_TRUE(waitFor([&] { return std::count(activated.begin(), activated.end(), witness) > 0; }));
        session->end(witness);
        ASSERT_TRUE(waitFor([&] { return announced(witness); })) << "the end of " << title << " was not announced";
    }
};

TEST_F(WindowOwnerTest, EveryWindowHasAnOwnerFoundTheWayItsClientAllowsAndIsACandidate) {
    const std::vector<OwnerCase> cases{kPlain,   kNoPid,         kForeignPid,  kForwarded,
                                       kOverTcp, kRemoteOverTcp, kNoPidOverTcp};
    std::vector<Started> started;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        started.push_back(start(cases[i], 20 + static_cast<int>(i % 4) * 300, 40 + static_cast<int>(i / 4) * 300));
        ASSERT_NE(started.back().window, 0u) << cases[i].title;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OwnerCase& c = cases[i];
        const Started& s = started[i];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(listedOwner(s.window), s.owner);
        EXPECT_EQ(X11WindowOwner::isXClient(s.owner), c.ownedByItsXClient);
        // Focused, it is the frontmost application's window, which the pin command takes.
        ASSERT_TRUE(focusForeign(s.window));
        EXPECT_EQ(WindowDetector::getFrontmostForeignWindow(rt())->ownerPID, s.owner);
        auto running = rt().workspace.runningApplication(s.owner);
        ASSERT_TRUE(running);
        EXPECT_EQ(running->localizedName, "LwFixture");
    }
    // Said once per window, however often the list was read.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(logCount("window owner: wid=" + std::to_string(started[i].window) +
                           " owner=" + std::to_string(started[i].owner) + " found by " + cases[i].foundBy),
                  1u)
            << cases[i].title;
}

TEST_F(WindowOwnerTest, AnOwnerWithoutALocalProcessEndsWithItsLastWindowAndNotBefore) {
    observeWorkspace();
    const OwnerCase remote{"Remote",
                           {"--fake-pid", kNoSuchPid, "--client-machine", "elsewhere"},
                           false,
                           true,
                           "X client"};
    const Started s = start(remote, 100, 100, {"--second-title", "Remote second"});
    ASSERT_NE(s.window, 0u);
    const xcb_window_t second = windowNamed("Remote second");
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(focusForeign(s.window));
    startAndEndAWitness("Witness one");
    EXPECT_FALSE(announced(s.owner));
    EXPECT_TRUE(rt().workspace.runningApplication(s.owner));

    // One of its two windows closed: it still runs.
    session->requestClose(s.window);
    ASSERT_TRUE(waitFor([&] { return !listedOwner(s.window); }));
    startAndEndAWitness("Witness two");
    EXPECT_FALSE(announced(s.owner));

    session->requestClose(second);
    EXPECT_TRUE(waitFor([&] { return announced(s.owner); })) << "the end of the remote client was not announced";
    startAndEndAWitness("Witness three");
    EXPECT_EQ(std::count(terminated.begin(), terminated.end(), s.owner), 1);
    EXPECT_FALSE(rt().workspace.runningApplication(s.owner));
}

// Counts the pinned-window tracker's prune cycles: the prune is the one
// reader of an owner's windows without desktop elements, and it reads the
// list of each owner once per cycle (counted for the owner given).
class CountingWindowServer : public WindowServer {
public:
    explicit CountingWindowServer(WindowServer& inner) : inner_(inner) {}
    std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) override {
        return inner_.copyWindowInfo(options, relativeTo);
    }
    std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) override {
        if (options == WindowListOption::ExcludeDesktopElements && owner == countedOwner) ++prunes;
        return inner_.copyWindowInfoOfOwner(options, owner);
    }
    int windowLevelForKey(WindowLevelKey key) override { return inner_.windowLevelForKey(key); }
    int prunes = 0;
    ProcessID countedOwner = 0;

private:
    WindowServer& inner_;
};

// The program, in this process, on a runtime whose window list is counted.
class PinnedOwnerTest : public WindowOwnerTest {
protected:
    void SetUp() override {
        WindowOwnerTest::SetUp();
        if (HasFatalFailure()) return;
        Runtime& base = rt();
        counter = std::make_unique<CountingWindowServer>(base.windowServer);
        counted.reset(new Runtime{base.mainLoop, base.queues, base.defaults, base.log, *counter, base.accessibility,
                                  base.workspace, base.defaultCenter, base.distributedCenter, base.system,
                                  base.permissions, base.screens, base.application, base.eventTaps});
        counted->capture = base.capture;
        counted->panels = base.panels;
        counted->eventPoster = base.eventPoster;
        program.launch(*counted);
        ASSERT_TRUE(waitForLogMessage("Launched successfully"));
    }
    void TearDown() override {
        program.terminate();
        counted.reset();
        WindowOwnerTest::TearDown();
    }
    PinnedWindowTracker& tracker() { return program.delegate->tracker(); }
    // The first window with the pin command; with one window pinned the
    // command would unpin it, so more are pinned as the command pins: the
    // detector's frontmost window.
    bool pin(xcb_window_t w) {
        if (!focusForeign(w)) return false;
        if (tracker().pinnedWindows().empty()) program.delegate->togglePinFrontmostWindow();
        else tracker().pin(*WindowDetector::getFrontmostForeignWindow(rt()));
        return tracker().isPinned(w);
    }
    std::vector<std::string> syntheticPresses(const std::string& title) {
        std::vector<std::string> out;
        std::ifstream in(fixtureLog(title));
        for (std::string line; std::getline(in, line);)
            if (line.find("button-press") != std::string::npos && line.find("send-event=1") != std::string::npos)
                out.push_back(line);
        return out;
    }

    std::unique_ptr<CountingWindowServer> counter;
    std::unique_ptr<Runtime> counted;
    ProgramInProcess program;
};

TEST_F(PinnedOwnerTest, WindowsWithoutALocalPidStayPinnedTakeClicksOnTheirCopiesAndGoWhenClosed) {
    const std::vector<OwnerCase> cases{kNoPid, kForwarded, kRemoteOverTcp};
    std::vector<Started> started;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        started.push_back(start(cases[i], 40 + static_cast<int>(i) * 300, 100));
        ASSERT_NE(started.back().window, 0u) << cases[i].title;
    }
    // xcalc sets no _NET_WM_PID.
    const pid_t calcPid = session->launch({"xcalc", "-geometry", "+300+420"}, "xcalc");
    const xcb_window_t calc = windowNamed("Calculator");
    ASSERT_NE(calc, 0u);
    for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(pin(started[i].window)) << cases[i].title;
    ASSERT_TRUE(pin(calc));
    const auto pinnedAt = std::chrono::steady_clock::now();
    // Another window in front: every copy shows over its window.
    const Client elsewhere = startFixture("Elsewhere", {"--geometry", "200x120+1000+800"});
    ASSERT_TRUE(focus(elsewhere.window));
    std::vector<xcb_window_t> windows{calc};
    for (const auto& s : started) windows.push_back(s.window);
    for (xcb_window_t w : windows)
        ASSERT_TRUE(waitFor([&] { return program.copyInFront(w); })) << "no copy in front of " << w;

    // Five seconds and at least three prune cycles later, every one is still pinned.
    counter->countedOwner = tracker().pinnedWindows().front().ownerPID;
    const int prunesBefore = counter->prunes;
    bool allPinnedThroughout = true;
    EXPECT_TRUE(waitFor(
        [&] {
            for (xcb_window_t w : windows) allPinnedThroughout = allPinnedThroughout && tracker().isPinned(w);
            return counter->prunes >= prunesBefore + 3 &&
                   std::chrono::steady_clock::now() - pinnedAt >= std::chrono::seconds(5);
        },
        30));
    EXPECT_TRUE(allPinnedThroughout) << "a window was dropped while it was open";
    EXPECT_EQ(logCount("pin: overlay created for wid=" + std::to_string(calc)), 1u);

    // A click on each copy reaches its window.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto rect = session->clientRect(started[i].window);
        ASSERT_TRUE(rect);
        const std::size_t before = syntheticPresses(cases[i].title).size();
        pointerTo(*session, rect->x + 60, rect->y + 50);
        buttonDown(*session);
        buttonUp(*session);
        EXPECT_TRUE(waitFor([&] { return syntheticPresses(cases[i].title).size() > before; }))
            << "the click on the copy of " << cases[i].title << " did not reach it";
    }
    // xcalc's 1 key (the keys are 40 x 26, 44 across and 30 down from (4, 62);
    // 1 is in the second column of the tenth row); the display shows at (28, 6).
    const auto calcRect = session->clientRect(calc);
    ASSERT_TRUE(calcRect);
    auto display = [&] {
        std::vector<std::optional<std::uint32_t>> out;
        for (int x = 28; x < 28 + 186; x += 2) out.push_back(session->pixel(calcRect->x + x, calcRect->y + 14));
        return out;
    };
    const auto zero = display();
    pointerTo(*session, calcRect->x + 4 + 44 + 20, calcRect->y + 62 + 30 * 9 + 13);
    buttonDown(*session);
    buttonUp(*session);
    EXPECT_TRUE(waitFor([&] { return display() != zero; })) << "the click on xcalc's copy did not reach it";

    // Closed, each copy goes.
    for (xcb_window_t w : windows) session->requestClose(w);
    for (xcb_window_t w : windows)
        EXPECT_TRUE(waitFor([&] { return !tracker().isPinned(w) && !program.panelOf(w); }))
            << "the copy of " << w << " stayed";
    EXPECT_TRUE(session->waitForExit(calcPid, 10));
}

// Watches the requests to activate a window that clients send the window
// manager, on a connection of its own.
class ActivationRequests {
public:
    explicit ActivationRequests(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen->root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_ACTIVE_WINDOW";
        XReply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
        atom_ = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        syncConnection(c_);
    }
    ~ActivationRequests() { xcb_disconnect(c_); }

    struct Request {
        xcb_window_t window;
        std::uint32_t source, time;
    };
    const std::vector<Request>& read() {
        while (XReply<xcb_generic_event_t> e{xcb_poll_for_event(c_)}) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
                if (m->type == atom_ && m->format == 32)
                    seen_.push_back({m->window, m->data.data32[0], m->data.data32[1]});
            }
        }
        return seen_;
    }

private:
    xcb_connection_t* c_;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    std::vector<Request> seen_;
};

TEST_F(PinnedOwnerTest, ASuperClickOnTheCopyActivatesThatVeryWindowOfItsProgramWithTheServersTime) {
    // Two windows of one program; the second overlaps the first.
    const Client client = startFixture("First", {"--geometry", "300x200+200+200", "--second-title", "Second"});
    ASSERT_NE(client.window, 0u);
    const xcb_window_t first = windowNamed("First");
    const xcb_window_t second = windowNamed("Second");
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(pin(first));
    ASSERT_TRUE(focus(second));
    // Where the second window covers the first, the copy shows the first
    // window's green quadrant over the second's red one.
    const auto rect = session->clientRect(first);
    ASSERT_TRUE(rect);
    const int x = rect->x + 170, y = rect->y + 60;
    ASSERT_TRUE(waitFor([&] { return session->pixel(x, y) == 0x00FF00u; })) << "the copy does not show";
    const xcb_keycode_t super = session->keycodeOf(0xffeb);  // Super_L
    ASSERT_NE(super, 0);
    ActivationRequests requests(session->display());

    // A busy window manager: it carries out the raise only after the
    // activation request has been made, so the second window is still the
    // program's frontmost when the request is made.
    const pid_t wm = session->windowManagerPid();
    ASSERT_GT(wm, 0);
    session->signal(wm, SIGSTOP);
    pointerTo(*session, x, y);
    keyDown(*session, super, true);
    buttonDown(*session);
    buttonUp(*session);
    keyDown(*session, super, false);
    const bool switched = waitForLogMessage("overlay: switching to real window wid=" + std::to_string(first));
    const bool requested = waitFor([&] { return !requests.read().empty(); });
    session->signal(wm, SIGCONT);
    ASSERT_TRUE(switched);
    ASSERT_TRUE(requested) << "no activation was requested";
    const auto sent = requests.read();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().window, first) << "another window than the raised one was activated";
    EXPECT_EQ(sent.front().source, 2u);  // a pager
    EXPECT_NE(sent.front().time, 0u) << "the request carries no server time";

    EXPECT_TRUE(waitFor([&] {
        const auto stack = session->clientListStacking();
        return session->activeWindow() == first && !stack.empty() && stack.back() == first;
    })) << "the first window is not the active one in front";
}

}  // namespace
}  // namespace loftwing::desktop
