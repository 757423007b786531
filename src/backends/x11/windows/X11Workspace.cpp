#include "backends/x11/windows/X11Workspace.h"

#include "backends/linux/session/LinuxProcess.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace loftwing {

namespace {

constexpr std::uint8_t kPropertyNotify = XCB_PROPERTY_NOTIFY;

}  // namespace

X11Workspace::X11Workspace(X11ClientList& clients, X11RaisedWindows& raised, XEventPump& pump, MainLoop& loop,
                           ProcessID selfPID)
    : clients_(clients),
      raised_(raised),
      pump_(pump),
      loop_(loop),
      selfPID_(selfPID),
      center_(loop),
      alive_(std::make_shared<X11Workspace*>(this)) {
    clients_.connection().selectRootPropertyChanges();
    eventToken_ = pump_.addHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // The state at start: no notifications for what is already there.
    activeOwner_ = ownerOfActiveWindow(nullptr);
    if (activeOwner_) remember(*activeOwner_, std::nullopt);
    if (auto snap = clients_.snapshot())
        for (const auto& w : snap->windows) remember(w.owner.pid, nameFor(w.owner.pid, w.className));
    if (LinuxProcessWatch* processes = clients_.processWatch()) {
        std::weak_ptr<X11Workspace*> weak = alive_;
        processes->setEnded([weak](ProcessID) {
            if (auto self = weak.lock()) (*self)->checkTerminations();
        });
    }
    updatePollTimer();
}

X11Workspace::~X11Workspace() {
    if (pollTimer_) pollTimer_->invalidate();
    if (LinuxProcessWatch* processes = clients_.processWatch()) {
        processes->setEnded(nullptr);
        for (const auto& [pid, name] : known_) processes->unwatch(pid);
    }
    pump_.removeHandler(eventToken_);
}

void X11Workspace::updatePollTimer() {
    if (unwatched_.empty()) {
        if (pollTimer_) pollTimer_->invalidate();
        pollTimer_.reset();
        return;
    }
    if (pollTimer_) return;
    std::weak_ptr<X11Workspace*> weak = alive_;
    pollTimer_ = loop_.repeating(terminationPollInterval, RunLoopMode::Common, [weak] {
        if (auto self = weak.lock()) (*self)->checkTerminations();
    });
}

std::optional<ProcessID> X11Workspace::ownerOfActiveWindow(std::optional<std::string>* name) {
    X11WindowCache& cache = clients_.cache();
    const auto active = cache.rootState().active;
    if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
    auto read = cache.read({*active});
    if (read.empty()) return std::nullopt;
    const ProcessID owner = read.front().owner.pid;
    if (name) *name = nameFor(owner, read.front().className);
    return owner;
}

std::optional<std::string> X11Workspace::nameFor(ProcessID pid, const std::optional<std::string>& className) {
    if (className) return className;
    if (!known_.count(pid)) return LinuxProcess::commandName(pid);
    const auto [it, added] = commandNames_.try_emplace(pid);
    if (added) it->second = LinuxProcess::commandName(pid);
    return it->second;
}

std::shared_ptr<const RunningApplication> X11Workspace::frontmostApplication() {
    thread_.assertOnOwnThread();
    std::optional<std::string> name;
    auto pid = ownerOfActiveWindow(&name);
    if (!pid) return nullptr;
    return std::make_shared<RunningApplication>(*pid, std::move(name));
}

std::shared_ptr<const RunningApplication> X11Workspace::runningApplication(ProcessID pid) {
    thread_.assertOnOwnThread();
    const bool xClient = X11WindowOwner::isXClient(pid);
    if (!xClient && !clients_.processRunning(pid)) return nullptr;
    auto snap = clients_.snapshot();
    if (xClient && !(snap && clients_.ownerAlive(pid, *snap))) return nullptr;
    std::optional<std::string> className;
    if (snap) {
        for (const auto& w : snap->windows) {
            if (w.owner.pid == pid && w.className) {
                className = w.className;
                break;
            }
        }
    }
    return std::make_shared<RunningApplication>(pid, nameFor(pid, className));
}

bool X11Workspace::activate(ProcessID pid, unsigned) {
    thread_.assertOnOwnThread();
    const std::optional<xcb_window_t> raised = raised_.take(pid);
    auto snap = clients_.snapshot();
    if (!snap) return false;
    // The window raised last, while it is still the application's; else
    // its frontmost ordinary window, else its frontmost window.
    const X11ClientWindow* target = nullptr;
    for (const auto& w : snap->windows) {
        if (w.owner.pid != pid || w.desktopElement) continue;
        if (w.id == raised) {
            target = &w;
            break;
        }
        if (!target || (target->layer != 0 && w.layer == 0)) target = &w;
    }
    if (!target) return false;
    XConnection& x = clients_.connection();
    const xcb_window_t current = snap->active.value_or(XCB_WINDOW_NONE);
    const std::optional<std::uint32_t> now = serverClock_ ? serverClock_() : std::nullopt;
    xcb_ewmh_request_change_active_window(x.ewmh(), x.screenNumber(), target->id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          now.value_or(XCB_CURRENT_TIME), current);
    x.flush();
    return !x.broken();
}

bool X11Workspace::openURL(const std::string& url) {
    thread_.assertOnOwnThread();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}

void X11Workspace::handleEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != kPropertyNotify) return;
    const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    XConnection& x = clients_.connection();
    if (e.window != x.root()) return;
    if (e.atom == x.ewmh()->_NET_ACTIVE_WINDOW) activeWindowChanged();
    else if (e.atom == x.ewmh()->_NET_CLIENT_LIST) clientListChanged();
}

void X11Workspace::activeWindowChanged() {
    std::optional<std::string> name;
    const auto owner = ownerOfActiveWindow(&name);
    // No active window (window managers clear it for a moment while the
    // focus moves, even between two windows of one application) leaves the
    // owner as it was.
    if (!owner || owner == activeOwner_) return;
    activeOwner_ = owner;
    remember(*owner, name);
    post(WorkspaceNotification::DidActivateApplication, *owner, name);
}

void X11Workspace::clientListChanged() {
    auto snap = clients_.snapshot();
    if (!snap) {
        checkTerminations();
        return;
    }
    // An ended owner leaves the list with its windows, a moment after its
    // end was announced; until then its windows do not bring it back.
    for (auto it = announcedEnded_.begin(); it != announcedEnded_.end();) {
        const bool listed = std::any_of(snap->windows.begin(), snap->windows.end(),
                                        [&](const X11ClientWindow& w) { return w.owner.pid == *it; });
        it = listed ? std::next(it) : announcedEnded_.erase(it);
    }
    for (const auto& w : snap->windows) remember(w.owner.pid, nameFor(w.owner.pid, w.className));
    checkTerminations(&*snap);
}

void X11Workspace::remember(ProcessID pid, const std::optional<std::string>& name) {
    if (pid == selfPID_ || announcedEnded_.count(pid)) return;
    const auto [it, added] = known_.try_emplace(pid);
    if (name) it->second = name;
    if (!added || X11WindowOwner::isXClient(pid)) return;
    LinuxProcessWatch* processes = clients_.processWatch();
    if (processes && processes->watch(pid)) {
        // Ended before it was watched (a zombie): no descriptor will wake us.
        if (processes->running(pid) == std::optional<bool>(false)) {
            std::weak_ptr<X11Workspace*> weak = alive_;
            loop_.post([weak] {
                if (auto self = weak.lock()) (*self)->checkTerminations();
            });
        }
        return;
    }
    unwatched_.insert(pid);
    updatePollTimer();
}

void X11Workspace::checkTerminations(const X11ClientList::Snapshot* snapshot) {
    // X client owners end with their last window: they need the list.
    std::shared_ptr<const X11ClientList::Snapshot> read;
    const bool anyXClient = std::any_of(known_.begin(), known_.end(),
                                        [](const auto& entry) { return X11WindowOwner::isXClient(entry.first); });
    if (!snapshot && anyXClient && (read = clients_.snapshot())) snapshot = read.get();
    auto hasEnded = [&](ProcessID owner) {
        if (!X11WindowOwner::isXClient(owner)) return !clients_.processRunning(owner);
        // Without a list nothing can be said of them.
        return snapshot && !clients_.ownerAlive(owner, *snapshot);
    };
    std::vector<std::pair<ProcessID, std::optional<std::string>>> ended;
    for (auto it = known_.begin(); it != known_.end();) {
        if (!hasEnded(it->first)) {
            ++it;
            continue;
        }
        ended.emplace_back(it->first, it->second);
        announcedEnded_.insert(it->first);
        if (LinuxProcessWatch* processes = clients_.processWatch()) processes->unwatch(it->first);
        unwatched_.erase(it->first);
        commandNames_.erase(it->first);
        it = known_.erase(it);
    }
    updatePollTimer();
    for (auto& [pid, name] : ended) {
        if (activeOwner_ == pid) activeOwner_.reset();
        post(WorkspaceNotification::DidTerminateApplication, pid, std::move(name));
    }
}

void X11Workspace::post(const char* notification, ProcessID pid, std::optional<std::string> name) {
    auto app = std::make_shared<RunningApplication>(pid, std::move(name));
    center_.post({notification, Value(Dictionary{{WorkspaceNotification::ApplicationKey, Value(app)}})});
}

}  // namespace loftwing
