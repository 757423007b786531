#include "WaylandSession.h"

#include <QImage>
#include <nlohmann/json.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace loftwing::wayland {

namespace {

constexpr double kStartSeconds = 30;  // the compositor, XWayland, the devices
constexpr double kRunSeconds = 30;    // one swaymsg or grim

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access(std::filesystem::path(folder).append(program).c_str(), X_OK) == 0) return true;
    return false;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The sway configuration: XWayland on, one output, every window floating; once
// the session is up, its addresses are written to a file (renamed into
// place, so it is never read half written). A test run by root reaches the
// XWayland of a compositor run by another user only when that user opens it.
std::string swayConfig(const std::string& readyFile, const std::string& grantUser) {
    std::string grant = grantUser.empty() ? "" : "xhost +si:localuser:" + grantUser + " && ";
    return "xwayland enable\n"
           "output HEADLESS-1 resolution 1280x1024 position 0 0\n"
           "for_window [class=\".*\"] floating enable\n"
           "for_window [app_id=\".*\"] floating enable\n"
           "exec sh -c '" +
           grant + "printf \"%s %s %s\\n\" \"$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$SWAYSOCK\" > " +
           readyFile + ".part && mv " + readyFile + ".part " + readyFile + "'\n";
}

// The focused node of sway's tree, depth first.
const nlohmann::json* focusedNode(const nlohmann::json& node) {
    if (node.value("focused", false)) return &node;
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!node.contains(children) || !node[children].is_array()) continue;
        for (const auto& child : node[children])
            if (const auto* found = focusedNode(child)) return found;
    }
    return nullptr;
}

}  // namespace

WaylandSession::WaylandSession(std::string workDir) : workDir_(std::move(workDir)), x_(workDir_) {}

std::string WaylandSession::missingPrograms() {
    std::string missing;
    for (const char* program : {"sway", "swaymsg", "Xwayland", "xhost", "grim", "foot"})
        if (!onPath(program)) missing += (missing.empty() ? "" : ", ") + std::string(program);
    return missing;
}

bool WaylandSession::start() {
    const std::string home = workDir_ + "/compositor";
    const std::string runtime = home + "/runtime";
    const std::string ready = home + "/ready";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);

    std::vector<std::string> argv{"sway", "-c", home + "/sway.config"};
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    const passwd* me = getpwuid(geteuid());
    if (geteuid() == 0 && (!nobody || !me)) {
        problem_ = "sway does not run as root, and there is no user \"nobody\" to run it as";
        return false;
    }
    writeFile(home + "/sway.config", swayConfig(ready, nobody ? me->pw_name : ""));
    if (nobody) {
        // The case's folder is the test user's; the compositor's folder in it is nobody's.
        chmod(workDir_.c_str(), 0711);
        bool given = chown(home.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            given = given && chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
        if (!given) {
            problem_ = "cannot give " + home + " to the user nobody";
            return false;
        }
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--pdeathsig", "KILL"});
    }
    if (x_.launch(argv, "sway",
                  {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home, "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY=", "DISPLAY="}) < 0) {
        problem_ = "cannot start sway";
        return false;
    }
    std::string waylandSocket, display, swaySocket;
    const bool up = desktop::XvfbSession::waitUntil(
        [&] {
            std::ifstream in(ready);
            return static_cast<bool>(in >> waylandSocket >> display >> swaySocket);
        },
        kStartSeconds);
    if (!up) {
        problem_ = "sway did not bring up XWayland (see " + workDir_ + "/sway.log)";
        return false;
    }
    waylandSocket_ = waylandSocket;
    swaySocket_ = swaySocket;
    if (!x_.attach(display)) {
        problem_ = x_.problem();
        return false;
    }

    commandFifo_ = workDir_ + "/input.fifo";
    if (mkfifo(commandFifo_.c_str(), 0600) != 0) {
        problem_ = "cannot make " + commandFifo_;
        return false;
    }
    if (x_.launch({LOFTWING_WAYLAND_INPUT, commandFifo_}, "input", waylandEnvironment()) < 0 ||
        !desktop::XvfbSession::waitUntil([&] { return readLog("input").find("ready\n") != std::string::npos; },
                                         kStartSeconds)) {
        problem_ = "the virtual pointer and keyboard did not come up (see " + workDir_ + "/input.log)";
        return false;
    }
    return true;
}

std::string WaylandSession::readLog(const std::string& name) const {
    std::ifstream in(workDir_ + "/" + name + ".log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

WaylandSession::Run WaylandSession::run(const std::vector<std::string>& argv, const std::string& name) {
    const std::string logName = name + "-" + std::to_string(++runs_);
    const pid_t pid = x_.launch(argv, logName, waylandEnvironment());
    const auto status = pid < 0 ? std::nullopt : x_.waitForExit(pid, kRunSeconds);
    if (pid >= 0 && !status) x_.end(pid);
    Run r;
    r.succeeded = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    r.output = readLog(logName);
    std::filesystem::remove(workDir_ + "/" + logName + ".log");
    return r;
}

bool WaylandSession::command(const std::string& text) {
    const Run r = run({"swaymsg", "-s", swaySocket_, text}, "swaymsg");
    const auto answer = nlohmann::json::parse(r.output, nullptr, false);
    if (!r.succeeded || !answer.is_array() || answer.empty()) return false;
    for (const auto& each : answer)
        if (!each.is_object() || !each.value("success", false)) return false;
    return true;
}

std::string WaylandSession::focusedTitle() {
    const Run r = run({"swaymsg", "-s", swaySocket_, "-t", "get_tree"}, "swaymsg");
    const auto tree = nlohmann::json::parse(r.output, nullptr, false);
    if (!r.succeeded || tree.is_discarded()) return {};
    const auto* node = focusedNode(tree);
    if (!node || !node->contains("name") || !(*node)["name"].is_string()) return {};
    const std::string type = node->value("type", "");
    return type == "con" || type == "floating_con" ? (*node)["name"].get<std::string>() : std::string();
}

bool WaylandSession::typeKeys(const std::string& chord) {
    {
        std::ofstream fifo(commandFifo_);
        fifo << "keys " << chord << "\n";
        if (!fifo.flush()) return false;
    }
    const std::string done = "done " + std::to_string(++typed_) + "\n";
    return desktop::XvfbSession::waitUntil([&] { return readLog("input").find(done) != std::string::npos; },
                                           kRunSeconds);
}

bool WaylandSession::screenshot(const std::string& path) { return run({"grim", path}, "grim").succeeded; }

std::optional<std::uint32_t> WaylandSession::pixel(int x, int y) {
    const std::string path = workDir_ + "/pixel.png";
    if (!screenshot(path)) return std::nullopt;
    const QImage picture(QString::fromStdString(path));
    if (picture.isNull() || !picture.valid(x, y)) return std::nullopt;
    return picture.pixel(x, y) & 0xFFFFFFu;
}

}  // namespace loftwing::wayland
