#include "backends/wayland/windows/WaylandWorkspace.h"

#include "backends/linux/session/LinuxProcess.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <vector>

namespace loftwing {

WaylandWorkspace::WaylandWorkspace(WaylandWindowSource& source, MainLoop& loop, LinuxProcessWatch* processes,
                                   ProcessID selfPID)
    : source_(source), processes_(processes), selfPID_(selfPID), center_(loop) {
    token_ = source_.observe([this] { windowsChanged(); });
    if (processes_) processes_->setEnded([this](ProcessID pid) { ended(pid); });
    windowsChanged();
}

WaylandWorkspace::~WaylandWorkspace() {
    source_.unobserve(token_);
    if (!processes_) return;
    processes_->setEnded(nullptr);
    for (const auto& [pid, watched] : known_)
        if (watched) processes_->unwatch(pid);
}

std::optional<std::string> WaylandWorkspace::nameFor(ProcessID pid) {
    auto [it, added] = commandNames_.try_emplace(pid);
    if (added) it->second = LinuxProcess::commandName(pid);
    if (it->second) return it->second;
    return source_.frontWindowName(pid);
}

std::shared_ptr<const RunningApplication> WaylandWorkspace::frontmostApplication() {
    thread_.assertOnOwnThread();
    const std::optional<ProcessID> active = source_.activeOwner();
    if (!active) return nullptr;
    return std::make_shared<RunningApplication>(*active, nameFor(*active));
}

std::shared_ptr<const RunningApplication> WaylandWorkspace::runningApplication(ProcessID pid) {
    thread_.assertOnOwnThread();
    if (pid <= 0 || !LinuxProcess::isRunning(pid)) return nullptr;
    return std::make_shared<RunningApplication>(pid, nameFor(pid));
}

bool WaylandWorkspace::activate(ProcessID pid, unsigned) {
    thread_.assertOnOwnThread();
    return source_.activateFrontWindowOf(pid);
}

bool WaylandWorkspace::openURL(const std::string& url) {
    thread_.assertOnOwnThread();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}

void WaylandWorkspace::windowsChanged() {
    for (auto it = announcedEnded_.begin(); it != announcedEnded_.end();)
        it = source_.hasWindowsOf(*it) ? std::next(it) : announcedEnded_.erase(it);
    for (ProcessID pid : source_.ownersFrontToBack()) {
        if (pid == selfPID_ || known_.count(pid) || announcedEnded_.count(pid)) continue;
        const bool watched = processes_ && processes_->watch(pid);
        known_.emplace(pid, watched);
        // Ended before it was watched (a zombie): no descriptor will wake us.
        if (watched && processes_->running(pid) == std::optional<bool>(false)) ended(pid);
    }
    // The owners the watch cannot tell of end, at the latest, with their last window.
    std::vector<ProcessID> gone;
    for (const auto& [pid, watched] : known_)
        if (!watched && !source_.hasWindowsOf(pid) && !LinuxProcess::isRunning(pid)) gone.push_back(pid);
    for (ProcessID pid : gone) ended(pid);

    const std::optional<ProcessID> active = source_.activeOwner();
    if (!active || active == activeOwner_) return;
    activeOwner_ = active;
    post(WorkspaceNotification::DidActivateApplication, *active, nameFor(*active));
}

void WaylandWorkspace::ended(ProcessID pid) {
    auto it = known_.find(pid);
    if (it == known_.end()) return;
    if (it->second && processes_) processes_->unwatch(pid);
    known_.erase(it);
    announcedEnded_.insert(pid);
    std::optional<std::string> name = nameFor(pid);
    commandNames_.erase(pid);
    if (activeOwner_ == pid) activeOwner_.reset();
    post(WorkspaceNotification::DidTerminateApplication, pid, std::move(name));
}

void WaylandWorkspace::post(const char* notification, ProcessID pid, std::optional<std::string> name) {
    auto app = std::make_shared<RunningApplication>(pid, std::move(name));
    center_.post({notification, Value(Dictionary{{WorkspaceNotification::ApplicationKey, Value(app)}})});
}

}  // namespace loftwing
