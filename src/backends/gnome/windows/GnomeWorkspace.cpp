#include "backends/gnome/windows/GnomeWorkspace.h"

#include "backends/linux/session/LinuxProcess.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <vector>

namespace loftwing {

GnomeWorkspace::GnomeWorkspace(GnomeWindowSource& source, MainLoop& loop, LinuxProcessWatch* processes,
                               ProcessID selfPID)
    : source_(source), processes_(processes), selfPID_(selfPID), center_(loop) {
    token_ = source_.observe([this] { windowsChanged(); });
    if (processes_) processes_->setEnded([this](ProcessID pid) { ended(pid); });
    windowsChanged();
}

GnomeWorkspace::~GnomeWorkspace() {
    source_.unobserve(token_);
    if (!processes_) return;
    processes_->setEnded(nullptr);
    for (const auto& [pid, watched] : known_)
        if (watched) processes_->unwatch(pid);
}

std::optional<std::string> GnomeWorkspace::nameFor(ProcessID pid) {
    auto [it, added] = commandNames_.try_emplace(pid);
    if (added) it->second = LinuxProcess::commandName(pid);
    if (it->second) return it->second;
    if (const GnomeWindow* w = source_.windows().frontWindowOf(pid)) {
        if (!w->appId.empty()) return w->appId;
        if (!w->wmClass.empty()) return w->wmClass;
    }
    return std::nullopt;
}

std::shared_ptr<const RunningApplication> GnomeWorkspace::frontmostApplication() {
    thread_.assertOnOwnThread();
    const GnomeWindow* focused = source_.windows().focusedWindow();
    if (!focused || !focused->pid) return nullptr;
    return std::make_shared<RunningApplication>(*focused->pid, nameFor(*focused->pid));
}

std::shared_ptr<const RunningApplication> GnomeWorkspace::runningApplication(ProcessID pid) {
    thread_.assertOnOwnThread();
    if (pid <= 0 || !LinuxProcess::isRunning(pid)) return nullptr;
    return std::make_shared<RunningApplication>(pid, nameFor(pid));
}

bool GnomeWorkspace::activate(ProcessID pid, unsigned) {
    thread_.assertOnOwnThread();
    const GnomeWindow* w = source_.windows().frontWindowOf(pid);
    return w && source_.activate(w->id);
}

bool GnomeWorkspace::openURL(const std::string& url) {
    thread_.assertOnOwnThread();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}

void GnomeWorkspace::windowsChanged() {
    const GnomeWindowList& list = source_.windows();
    for (auto it = announcedEnded_.begin(); it != announcedEnded_.end();)
        it = list.hasWindowsOf(*it) ? std::next(it) : announcedEnded_.erase(it);
    for (const GnomeWindow& w : list.frontToBack()) {
        if (!w.pid || *w.pid == selfPID_ || known_.count(*w.pid) || announcedEnded_.count(*w.pid)) continue;
        const bool watched = processes_ && processes_->watch(*w.pid);
        known_.emplace(*w.pid, watched);
        // Ended before it was watched (a zombie): no descriptor will wake us.
        if (watched && processes_->running(*w.pid) == std::optional<bool>(false)) ended(*w.pid);
    }
    // The owners the watch cannot tell of end, at the latest, with their last window.
    std::vector<ProcessID> gone;
    for (const auto& [pid, watched] : known_)
        if (!watched && !list.hasWindowsOf(pid) && !LinuxProcess::isRunning(pid)) gone.push_back(pid);
    for (ProcessID pid : gone) ended(pid);

    const GnomeWindow* focused = list.focusedWindow();
    if (!focused || !focused->pid || focused->pid == focusedOwner_) return;
    focusedOwner_ = focused->pid;
    post(WorkspaceNotification::DidActivateApplication, *focused->pid, nameFor(*focused->pid));
}

void GnomeWorkspace::ended(ProcessID pid) {
    auto it = known_.find(pid);
    if (it == known_.end()) return;
    if (it->second && processes_) processes_->unwatch(pid);
    known_.erase(it);
    announcedEnded_.insert(pid);
    std::optional<std::string> name = nameFor(pid);
    commandNames_.erase(pid);
    if (focusedOwner_ == pid) focusedOwner_.reset();
    post(WorkspaceNotification::DidTerminateApplication, pid, std::move(name));
}

void GnomeWorkspace::post(const char* notification, ProcessID pid, std::optional<std::string> name) {
    auto app = std::make_shared<RunningApplication>(pid, std::move(name));
    center_.post({notification, Value(Dictionary{{WorkspaceNotification::ApplicationKey, Value(app)}})});
}

}  // namespace loftwing
