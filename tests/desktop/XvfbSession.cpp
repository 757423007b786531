#include "XvfbSession.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace loftwing::desktop {

namespace {

using Clock = std::chrono::steady_clock;

template <class T>
struct Freed {
    T* p;
    explicit Freed(T* q) : p(q) {}
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

std::vector<char*> cStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

XvfbSession::XvfbSession(std::string workDir) : workDir_(std::move(workDir)) {}

XvfbSession::~XvfbSession() {
    if (connection_) xcb_disconnect(connection_);
    // Clients first, the window manager next, the server last.
    while (!children_.empty()) end(children_.back().pid);
}

std::string XvfbSession::fixture(const std::string& name) { return std::string(LOFTWING_FIXTURE_DIR) + "/" + name; }

pid_t XvfbSession::spawn(const std::vector<std::string>& argv, const std::string& logName,
                         const std::vector<std::string>& extraEnvironment, int inheritFd) {
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> args = argv;
    std::vector<char*> cargs = cStrings(args);
    // NAME -> "NAME=value", the test's environment first, then the overrides.
    std::map<std::string, std::string> byName;
    auto put = [&](const std::string& entry) {
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) byName[entry.substr(0, eq)] = entry;
    };
    for (char** e = environ; *e; ++e) put(*e);
    if (!display_.empty()) put("DISPLAY=" + display_);
    for (const auto& e : extraEnvironment) put(e);
    std::vector<std::string> env;
    for (auto& [name, entry] : byName) env.push_back(entry);
    std::vector<char*> cenv = cStrings(env);
    const std::string logPath = workDir_ + "/" + logName + ".log";
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (inheritFd >= 0) dup2(inheritFd, 3);  // dup2 clears close-on-exec
        // Restore the default disposition and mask of every signal.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        execvpe(cargs[0], cargs.data(), cenv.data());
        _exit(127);
    }
    children_.push_back(Child{pid, logName});
    return pid;
}

bool XvfbSession::start(bool withWindowManager) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "cannot make a pipe";
        return false;
    }
    const pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                "-noreset"},
                               "Xvfb", {}, fds[1]);
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (server > 0 && Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, buf + n);
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        problem_ = "Xvfb did not report its display (see " + workDir_ + "/Xvfb.log)";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        problem_ = "cannot connect to " + display_;
        return false;
    }
    if (!withWindowManager) return true;

    if (launch({"openbox", "--sm-disable"}, "openbox") < 0) {
        problem_ = "cannot start openbox";
        return false;
    }
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t stacking = atom("_NET_CLIENT_LIST_STACKING");
    const bool ready = waitUntil(
        [&] {
            Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr));
            Freed<xcb_get_property_reply_t> s(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, root(), stacking, XCB_ATOM_WINDOW, 0, 1), nullptr));
            // openbox sets the client list once it manages the screen.
            return r && r->value_len == 1 && s && s->type == XCB_ATOM_WINDOW;
        },
        20);
    if (!ready) problem_ = "openbox did not become ready (see " + workDir_ + "/openbox.log)";
    return ready;
}

pid_t XvfbSession::launch(const std::vector<std::string>& argv, const std::string& name,
                          const std::vector<std::string>& extraEnvironment) {
    return spawn(argv, name, extraEnvironment, -1);
}

std::optional<int> XvfbSession::waitForExit(pid_t pid, double seconds) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == pid; });
    if (it == children_.end()) return std::nullopt;
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            children_.erase(it);
            return status;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<int> XvfbSession::end(pid_t pid, double graceSeconds) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == pid; });
    if (it == children_.end()) return std::nullopt;
    ::kill(pid, SIGTERM);
    if (auto status = waitForExit(pid, graceSeconds)) return status;
    ::kill(pid, SIGKILL);
    auto status = waitForExit(pid, 10);
    std::erase_if(children_, [&](const Child& c) { return c.pid == pid; });
    return status;
}

void XvfbSession::signal(pid_t pid, int signalNumber) {
    if (std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == pid; }))
        ::kill(pid, signalNumber);
}

xcb_window_t XvfbSession::root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }

xcb_atom_t XvfbSession::atom(const char* name) {
    Freed<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> XvfbSession::clientListStacking() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr));
    if (!r || r->format != 32) return {};
    auto* data = static_cast<xcb_window_t*>(xcb_get_property_value(r.p));
    return std::vector<xcb_window_t>(data, data + xcb_get_property_value_length(r.p) / 4);
}

xcb_window_t XvfbSession::activeWindow() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.p) < 4) return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.p));
}

std::optional<std::uint32_t> XvfbSession::windowPid(xcb_window_t w) {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.p) < 4) return std::nullopt;
    return *static_cast<std::uint32_t*>(xcb_get_property_value(r.p));
}

std::string XvfbSession::windowName(xcb_window_t w) {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!r || r->format != 8) return {};
    const char* d = static_cast<const char*>(xcb_get_property_value(r.p));
    return std::string(d, d + xcb_get_property_value_length(r.p));
}

std::optional<XvfbSession::Rect> XvfbSession::clientRect(xcb_window_t w) {
    auto gc = xcb_get_geometry(connection_, w);
    auto tc = xcb_translate_coordinates(connection_, w, root(), 0, 0);
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(connection_, gc, nullptr));
    Freed<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(connection_, tc, nullptr));
    if (!g || !t) return std::nullopt;
    return Rect{t->dst_x, t->dst_y, g->width, g->height};
}

bool XvfbSession::isViewable(xcb_window_t w) {
    Freed<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_atom_t> XvfbSession::netWmState(xcb_window_t w) {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!r || r->format != 32) return {};
    auto* d = static_cast<xcb_atom_t*>(xcb_get_property_value(r.p));
    return std::vector<xcb_atom_t>(d, d + xcb_get_property_value_length(r.p) / 4);
}

bool XvfbSession::isRaised(xcb_window_t w) {
    const auto list = clientListStacking();
    auto at = std::find(list.begin(), list.end(), w);
    if (at == list.end()) return false;
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t keptAbove[] = {atom("_NET_WM_WINDOW_TYPE_DOCK"), atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")};
    const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    for (auto it = std::next(at); it != list.end(); ++it) {
        const auto state = netWmState(*it);
        if (std::find(state.begin(), state.end(), above) != state.end()) continue;
        Freed<xcb_get_property_reply_t> type(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, *it, typeAtom, XCB_ATOM_ATOM, 0, 1), nullptr));
        if (type && type->format == 32 && xcb_get_property_value_length(type.p) >= 4) {
            const xcb_atom_t t = *static_cast<xcb_atom_t*>(xcb_get_property_value(type.p));
            if (std::find(std::begin(keptAbove), std::end(keptAbove), t) != std::end(keptAbove)) continue;
        }
        Freed<xcb_get_property_reply_t> transient(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, *it, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (transient && transient->format == 32 && xcb_get_property_value_length(transient.p) >= 4 &&
            *static_cast<xcb_window_t*>(xcb_get_property_value(transient.p)) == w)
            continue;
        return false;
    }
    return true;
}

std::vector<xcb_window_t> XvfbSession::clientsOf(pid_t pid) {
    std::vector<xcb_window_t> out;
    const auto list = clientListStacking();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (windowPid(*it) == static_cast<std::uint32_t>(pid) && isViewable(*it)) out.push_back(*it);
    return out;
}

void XvfbSession::sync() {
    Freed<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XvfbSession::movePointer(int x, int y) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    sync();
}

void XvfbSession::click(int x, int y, int button) {
    movePointer(x, y);
    const auto b = static_cast<std::uint8_t>(button);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

xcb_window_t XvfbSession::topLevelOf(xcb_window_t w) {
    for (;;) {
        Freed<xcb_query_tree_reply_t> t(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr));
        if (!t) return XCB_WINDOW_NONE;
        if (t->parent == t->root || t->parent == XCB_WINDOW_NONE) return w;
        w = t->parent;
    }
}

xcb_window_t XvfbSession::topLevelAt(int x, int y) {
    Freed<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, root(), root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
        nullptr));
    return t ? t->child : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

bool XvfbSession::clickInto(xcb_window_t w) {
    auto r = clientRect(w);
    if (!r) return false;
    const xcb_window_t top = topLevelOf(w);
    // The middle first, then a grid over the window.
    std::vector<std::pair<int, int>> points{{r->x + r->width / 2, r->y + r->height / 2}};
    for (int i = 1; i < 16; ++i)
        for (int j = 1; j < 16; ++j) points.emplace_back(r->x + r->width * i / 16, r->y + r->height * j / 16);
    for (auto [x, y] : points) {
        if (topLevelAt(x, y) != top) continue;
        click(x, y);
        return true;
    }
    return false;
}

void XvfbSession::fakeKey(xcb_keycode_t code, bool press) {
    xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
}

void XvfbSession::typeText(const std::string& text) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    for (char ch : text) {
        const xcb_keysym_t sym = ch == '\n' ? 0xff0d /* Return */ : static_cast<unsigned char>(ch);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        if (codes && codes[0] != XCB_NO_SYMBOL) {
            fakeKey(codes[0], true);
            fakeKey(codes[0], false);
        }
        std::free(codes);
        sync();
    }
    xcb_key_symbols_free(symbols);
}

void XvfbSession::sendToRoot(xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    xcb_send_event(connection_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    sync();
}

void XvfbSession::requestActivate(xcb_window_t w) { sendToRoot(w, atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME, 0); }
void XvfbSession::requestClose(xcb_window_t w) { sendToRoot(w, atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2); }

bool XvfbSession::windowManagerBarrier(xcb_window_t w) {
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t passing = atom("_NET_WM_STATE_MODAL");
    auto hasPassing = [&] {
        const auto states = netWmState(w);
        return std::find(states.begin(), states.end(), passing) != states.end();
    };
    const bool before = hasPassing();
    // _NET_WM_STATE: 0 remove, 1 add; the source is a pager (2).
    sendToRoot(w, state, before ? 0 : 1, passing, 0);
    if (!waitUntil([&] { return hasPassing() != before; }, 10)) return false;
    sendToRoot(w, state, before ? 1 : 0, passing, 0);
    return waitUntil([&] { return hasPassing() == before; }, 10);
}

void XvfbSession::mark(xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("_LOFTWING_TEST_MARK");
    xcb_send_event(connection_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    sync();
}

void XvfbSession::setRootCounter(const char* name, std::uint32_t value) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), atom(name), XCB_ATOM_CARDINAL, 32, 1, &value);
    sync();
}

void XvfbSession::requestMinimise(xcb_window_t w) { sendToRoot(w, atom("WM_CHANGE_STATE"), 3 /* IconicState */); }
void XvfbSession::requestDesktop(xcb_window_t w, std::uint32_t desktop) {
    sendToRoot(w, atom("_NET_WM_DESKTOP"), desktop, 2);
}

std::optional<std::uint32_t> XvfbSession::pixel(int x, int y) {
    Freed<xcb_get_image_reply_t> img(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, 0xFFFFFFFF),
        nullptr));
    if (!img || xcb_get_image_data_length(img.p) < 4) return std::nullopt;
    const std::uint8_t* d = xcb_get_image_data(img.p);
    // 24-bit TrueColor in 32-bit pixels, little-endian: blue, green, red, pad.
    return (std::uint32_t{d[2]} << 16) | (std::uint32_t{d[1]} << 8) | d[0];
}

bool XvfbSession::screenshot(const std::string& path) {
    const pid_t pid = launch({"import", "-window", "root", path}, "import");
    auto status = waitForExit(pid, 30);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool XvfbSession::waitUntil(const std::function<bool()>& cond, double seconds, const std::function<void()>& pump) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        if (pump) pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace loftwing::desktop
