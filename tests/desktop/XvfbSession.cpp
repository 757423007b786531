#include "XvfbSession.h"

#include "WindowManagerCommand.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/randr.h>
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

extern char** environ;

namespace loftwing::desktop {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> cStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// What the session's problem says of a request RandR refused.
std::string refusal(const std::string& what, const XReply<xcb_generic_error_t>& error = nullptr) {
    return "RandR refused " + what + (error ? " (X error " + std::to_string(error->error_code) + ")" : "");
}

// A mode of width x height that the output has: one the server knows, or
// else a new one, added to the output when it is not among its modes. False,
// with the problem, when RandR refused a step.
bool outputMode(xcb_connection_t* c, xcb_window_t root, const xcb_randr_get_screen_resources_current_reply_t& res,
                xcb_randr_output_t output, int width, int height, xcb_randr_mode_t& mode, std::string& problem) {
    const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(&res);
    for (int i = 0; i < res.num_modes; ++i)
        if (modes[i].width == w && modes[i].height == h) mode = modes[i].id;
    if (mode == XCB_NONE) {
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        xcb_randr_mode_info_t info{};
        info.width = w;
        info.height = h;
        info.hsync_start = info.hsync_end = info.htotal = w;
        info.vsync_start = info.vsync_end = info.vtotal = h;
        info.dot_clock = 60u * w * h;
        info.name_len = static_cast<std::uint16_t>(name.size());
        XReply<xcb_generic_error_t> error;
        XReply<xcb_randr_create_mode_reply_t> made(xcb_randr_create_mode_reply(
            c, xcb_randr_create_mode(c, root, info, info.name_len, name.data()), XReplyOut(error)));
        if (!made) {
            problem = refusal("a new mode", error);
            return false;
        }
        mode = made->mode;
    }
    // A mode the server knows may not be the output's (yet, or any more).
    XReply<xcb_randr_get_output_info_reply_t> outputInfo(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, res.config_timestamp), nullptr));
    if (!outputInfo) {
        problem = refusal("to describe the output");
        return false;
    }
    const xcb_randr_mode_t* own = xcb_randr_get_output_info_modes(outputInfo.get());
    if (std::find(own, own + outputInfo->num_modes, mode) == own + outputInfo->num_modes)
        if (auto error = takeError(c, xcb_randr_add_output_mode_checked(c, output, mode))) {
            problem = refusal("the mode on the output", error);
            return false;
        }
    return true;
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
    env.reserve(byName.size());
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

std::string XvfbSession::launchAndReadLine(const std::vector<std::string>& argv, const std::string& logName,
                                           const std::vector<std::string>& extraEnvironment, double seconds) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = spawn(argv, logName, extraEnvironment, fds[1]);
    close(fds[1]);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid > 0 && Clock::now() < deadline && text.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // it closed the pipe or exited first
        text.append(buf, buf + n);
    }
    close(fds[0]);
    const std::size_t eol = text.find('\n');
    return eol == std::string::npos ? std::string() : text.substr(0, eol);
}

bool XvfbSession::start(WindowManager wm, bool listenTcp,
                        const std::vector<std::pair<std::string, std::string>>& windowManagerFiles) {
    const std::string number = launchAndReadLine({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                                  listenTcp ? "-listen" : "-nolisten", "tcp", "-noreset"},
                                                 "Xvfb", {}, 20);
    if (number.empty()) {
        problem_ = "Xvfb did not report its display (see " + workDir_ + "/Xvfb.log)";
        return false;
    }
    if (!attach(":" + number)) return false;
    return wm == WindowManager::None || startWindowManager(wm, windowManagerFiles);
}

bool XvfbSession::attach(const std::string& display) {
    display_ = display;
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        problem_ = "cannot connect to " + display_;
        return false;
    }
    return true;
}

std::string XvfbSession::startWindowManagerBus() {
    const std::string config = workDir_ + "/wm-session-bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << workDir_
                          << "/wm-session-bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    return launchAndReadLine({"dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=3"},
                             "wm-session-bus", {}, 20);
}

bool XvfbSession::startWindowManager(WindowManager wm, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string name = nameOf(wm);
    const WindowManagerCommand command = WindowManagerCommand::of(wm, workDir_);
    std::error_code ignored;
    std::filesystem::create_directories(command.home, ignored);
    std::vector<std::pair<std::string, std::string>> allFiles = command.files;
    allFiles.insert(allFiles.end(), files.begin(), files.end());
    for (const auto& [path, text] : allFiles) {
        const std::filesystem::path file = command.home + "/" + path;
        std::filesystem::create_directories(file.parent_path(), ignored);
        std::ofstream(file) << text;
    }
    std::vector<std::string> environment = command.environment;
    if (command.needsSessionBus) {
        const std::string bus = startWindowManagerBus();
        if (bus.empty()) {
            problem_ = "the window manager's session bus did not start (see " + workDir_ + "/wm-session-bus.log)";
            return false;
        }
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    }
    const pid_t pid = launch(command.argv, name, environment);
    windowManager_ = pid;
    if (pid < 0) {
        problem_ = "cannot start " + command.argv[0];
        return false;
    }
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    auto checkOf = [&](xcb_window_t w) -> xcb_window_t {
        XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_WINDOW_NONE;
        return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
    };
    bool exited = false;
    const bool ready = waitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase_if(children_, [&](const Child& c) { return c.pid == pid; });
                exited = true;
                return true;
            }
            const xcb_window_t w = checkOf(root());
            if (w == XCB_WINDOW_NONE || checkOf(w) != w) return false;
            return !command.composites || selectionOwner("_NET_WM_CM_S0") != XCB_WINDOW_NONE;
        },
        30);
    const std::string log = " (see " + workDir_ + "/" + name + ".log)";
    if (!ready || exited) {
        problem_ = command.argv[0] + (exited ? " exited" : " did not become ready") + log;
        return false;
    }
    if (!managesAWindow()) {
        problem_ = command.argv[0] + ": " + problem_ + log;
        return false;
    }
    return true;
}

pid_t XvfbSession::launch(const std::vector<std::string>& argv, const std::string& name,
                          const std::vector<std::string>& extraEnvironment) {
    return spawn(argv, name, extraEnvironment, -1);
}

std::optional<std::string> XvfbSession::startSessionBus() {
    // The address is chosen here; the daemon prints it once it listens.
    const std::string address = "unix:path=" + workDir_ + "/session-bus";
    const std::string log = workDir_ + "/dbus-daemon.log";
    if (launch({"dbus-daemon", "--session", "--nofork", "--print-address", "--address=" + address}, "dbus-daemon") < 0)
        return std::nullopt;
    const bool listening = waitUntil(
        [&] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find(address) != std::string::npos;
        },
        20);
    if (!listening) return std::nullopt;
    return address;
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
    XReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> XvfbSession::windowList(const char* property) {
    XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root(), atom(property), XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!r || r->format != 32) return {};
    auto* data = static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
    return std::vector<xcb_window_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
}

std::vector<xcb_window_t> XvfbSession::clientListStacking() {
    auto stacking = windowList("_NET_CLIENT_LIST_STACKING");
    return stacking.empty() ? windowList("_NET_CLIENT_LIST") : stacking;
}

bool XvfbSession::managesAWindow() {
    // A small window that asks for no input, so the window manager does not
    // give it the focus, and for no place on a taskbar.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t probe = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string title = "harness probe";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    const std::uint32_t hints[9] = {1 /* InputHint */, 0 /* no input */, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    const xcb_atom_t skip[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, probe, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, skip);
    xcb_map_window(connection_, probe);
    sync();
    // ICCCM: a window manager sets WM_STATE on every window it manages.
    const xcb_atom_t wmState = atom("WM_STATE");
    auto isManaged = [&] {
        XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, probe, wmState, wmState, 0, 2), nullptr));
        return r && r->value_len > 0;
    };
    // openbox 3.6 can leave the events it read during its start-up in its
    // queue until the next one arrives (measured: the probe's map request
    // waited until it was mapped a second time), so each poll also changes
    // a property of the root window, which every window manager watches.
    const xcb_atom_t nudge = atom("_LOFTWING_HARNESS_NUDGE");
    std::uint32_t nudges = 0;
    const bool managed = waitUntil(isManaged, 30, [&] {
        ++nudges;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), nudge, XCB_ATOM_CARDINAL, 32, 1, &nudges);
        sync();
    });
    xcb_delete_property(connection_, root(), nudge);
    xcb_destroy_window(connection_, probe);
    sync();
    if (!managed) {
        problem_ = "the window manager did not manage a window within 30 s";
        return false;
    }
    // Gone from its lists again before any test reads them.
    const bool forgotten = waitUntil(
        [&] {
            for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"}) {
                auto windows = windowList(list);
                if (std::find(windows.begin(), windows.end(), probe) != windows.end()) return false;
            }
            return true;
        },
        30);
    if (!forgotten) problem_ = "the window manager kept a destroyed window in its client list";
    return forgotten;
}

xcb_window_t XvfbSession::selectionOwner(const std::string& selection) {
    XReply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom(selection.c_str())), nullptr));
    return r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

xcb_window_t XvfbSession::activeWindow() {
    XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
}

std::optional<std::uint32_t> XvfbSession::windowPid(xcb_window_t w) {
    XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
    return *static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
}

std::string XvfbSession::windowName(xcb_window_t w) {
    XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!r || r->format != 8) return {};
    const char* d = static_cast<const char*>(xcb_get_property_value(r.get()));
    return std::string(d, d + xcb_get_property_value_length(r.get()));
}

std::optional<XvfbSession::Rect> XvfbSession::clientRect(xcb_window_t w) {
    auto gc = xcb_get_geometry(connection_, w);
    auto tc = xcb_translate_coordinates(connection_, w, root(), 0, 0);
    XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(connection_, gc, nullptr));
    XReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(connection_, tc, nullptr));
    if (!g || !t) return std::nullopt;
    return Rect{t->dst_x, t->dst_y, g->width, g->height};
}

bool XvfbSession::isViewable(xcb_window_t w) {
    XReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_atom_t> XvfbSession::netWmState(xcb_window_t w) {
    XReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!r || r->format != 32) return {};
    auto* d = static_cast<xcb_atom_t*>(xcb_get_property_value(r.get()));
    return std::vector<xcb_atom_t>(d, d + xcb_get_property_value_length(r.get()) / 4);
}

bool XvfbSession::isRaised(xcb_window_t w) {
    // The server's own stacking of the frames, not the window manager's
    // stacking list: fluxbox does not update that list when it raises a
    // window, and windows that hold no client (our copies, the window
    // manager's own) do not count.
    const xcb_window_t frame = topLevelOf(w);
    XReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr));
    if (!tree || frame == XCB_WINDOW_NONE) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    const auto at = std::find(children, children + n, frame);
    if (at == children + n) return false;
    std::map<xcb_window_t, xcb_window_t> clientOfFrame;
    for (xcb_window_t client : windowList("_NET_CLIENT_LIST")) clientOfFrame[topLevelOf(client)] = client;
    if (!clientOfFrame.count(frame)) return false;
    const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
    const xcb_atom_t keptAbove[] = {atom("_NET_WM_WINDOW_TYPE_DOCK"), atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")};
    const xcb_atom_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    for (auto it = std::next(at); it != children + n; ++it) {
        const auto held = clientOfFrame.find(*it);
        if (held == clientOfFrame.end() || !isViewable(*it)) continue;
        const xcb_window_t other = held->second;
        const auto state = netWmState(other);
        if (std::find(state.begin(), state.end(), above) != state.end()) continue;
        XReply<xcb_get_property_reply_t> type(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, other, typeAtom, XCB_ATOM_ATOM, 0, 1), nullptr));
        if (type && type->format == 32 && xcb_get_property_value_length(type.get()) >= 4) {
            const xcb_atom_t t = *static_cast<xcb_atom_t*>(xcb_get_property_value(type.get()));
            if (std::find(std::begin(keptAbove), std::end(keptAbove), t) != std::end(keptAbove)) continue;
        }
        XReply<xcb_get_property_reply_t> transient(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, other, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (transient && transient->format == 32 && xcb_get_property_value_length(transient.get()) >= 4 &&
            *static_cast<xcb_window_t*>(xcb_get_property_value(transient.get())) == w)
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
    XReply<xcb_get_input_focus_reply_t> r(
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
        XReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr));
        if (!t) return XCB_WINDOW_NONE;
        if (t->parent == t->root || t->parent == XCB_WINDOW_NONE) return w;
        w = t->parent;
    }
}

xcb_window_t XvfbSession::topLevelAt(int x, int y) {
    XReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, root(), root(), static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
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
        XReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, sym));
        if (codes && codes.get()[0] != XCB_NO_SYMBOL) {
            fakeKey(codes.get()[0], true);
            fakeKey(codes.get()[0], false);
        }
        sync();
    }
    xcb_key_symbols_free(symbols);
}

xcb_keycode_t XvfbSession::keycodeOf(xcb_keysym_t sym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    XReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, sym));
    const xcb_keycode_t code = codes && codes.get()[0] != XCB_NO_SYMBOL ? codes.get()[0] : 0;
    xcb_key_symbols_free(symbols);
    return code;
}

bool XvfbSession::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = launch(argv, "xdotool");
    auto status = pid > 0 ? waitForExit(pid, 20) : std::nullopt;
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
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
    xcb_send_event(connection_, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    sync();
}

void XvfbSession::requestActivate(xcb_window_t w) { sendToRoot(w, atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME, 0); }
void XvfbSession::requestClose(xcb_window_t w) { sendToRoot(w, atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2); }

bool XvfbSession::windowManagerBarrier() { return managesAWindow(); }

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

bool XvfbSession::changeScreen(int width, int height, bool monitorOn) {
    xcb_connection_t* c = connection_;
    auto refused = [&](const std::string& what, const XReply<xcb_generic_error_t>& error = nullptr) {
        problem_ = refusal(what, error);
        return false;
    };
    XReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version) return refused("its version query");
    XReply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root()), nullptr));
    if (!res || res->num_outputs < 1 || res->num_crtcs < 1) return refused("to list its outputs");
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(res.get())[0];
    const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);

    xcb_randr_mode_t mode = XCB_NONE;
    if (monitorOn && !outputMode(c, root(), *res, output, width, height, mode, problem_)) return false;

    // The monitor must fit the root window: a smaller screen takes the
    // monitor's new mode first, a larger one the new root size first. Both
    // requests go out together, as a settings tool sends them.
    XReply<xcb_get_geometry_reply_t> now(xcb_get_geometry_reply(c, xcb_get_geometry(c, root()), nullptr));
    const bool growing = now && (width > now->width || height > now->height);
    const std::uint32_t mm = 254, dotsPerTenInch = 960;  // 96 dots per inch
    auto setSize = [&] {
        return xcb_randr_set_screen_size_checked(c, root(), w, h, w * mm / dotsPerTenInch, h * mm / dotsPerTenInch);
    };
    xcb_void_cookie_t size{};
    if (growing) size = setSize();
    const xcb_randr_set_crtc_config_cookie_t crtcSet =
        xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, res->config_timestamp, 0, 0, mode,
                                  XCB_RANDR_ROTATION_ROTATE_0, monitorOn ? 1 : 0, monitorOn ? &output : nullptr);
    if (!growing) size = setSize();
    XReply<xcb_generic_error_t> error;
    XReply<xcb_randr_set_crtc_config_reply_t> crtcDone(xcb_randr_set_crtc_config_reply(c, crtcSet, XReplyOut(error)));
    if (!crtcDone) return refused("the monitor's configuration", error);
    if (crtcDone->status != XCB_RANDR_SET_CONFIG_SUCCESS)
        return refused("the monitor's configuration (status " + std::to_string(crtcDone->status) + ")");
    if (auto sizeError = takeError(c, size)) return refused("the root window's new size", sizeError);
    return true;
}

std::optional<std::uint32_t> XvfbSession::pixel(int x, int y) {
    XReply<xcb_get_image_reply_t> img(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(x),
                                          static_cast<std::int16_t>(y), 1, 1, 0xFFFFFFFF),
                            nullptr));
    if (!img || xcb_get_image_data_length(img.get()) < 4) return std::nullopt;
    const std::uint8_t* d = xcb_get_image_data(img.get());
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
