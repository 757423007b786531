#include "kestrin/KestrinPermissionWatcher.h"

#include "kestrin/WhileAlive.h"

#include <limits>
#include <vector>

namespace loftwing {

namespace {
constexpr TimePoint kDistantPast = -std::numeric_limits<double>::infinity();
constexpr const char* kPaneLinkPrefix = "x-apple.systempreferences:com.apple.preference.security?";

struct PaneAnchor {
    KestrinPermissionWatcher::Pane pane;
    const char* anchor;
};
constexpr PaneAnchor kPaneAnchors[] = {
    {KestrinPermissionWatcher::Pane::accessibility, "Privacy_Accessibility"},
    {KestrinPermissionWatcher::Pane::screenRecording, "Privacy_ScreenCapture"},
    {KestrinPermissionWatcher::Pane::inputMonitoring, "Privacy_ListenEvent"},
    {KestrinPermissionWatcher::Pane::camera, "Privacy_Camera"},
    {KestrinPermissionWatcher::Pane::microphone, "Privacy_Microphone"},
};
}  // namespace

KestrinPermissionWatcher::KestrinPermissionWatcher(Runtime& rt, std::optional<std::string> announcement, Check check)
    : rt_(rt), check_(std::move(check)), announcement_(std::move(announcement)), quietUntil_(kDistantPast) {
    isGranted_ = check_();  // the first value is announced to nobody
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::init(Runtime& rt,
                                                                         std::optional<std::string> announcement,
                                                                         Check check) {
    std::shared_ptr<KestrinPermissionWatcher> w(
        new KestrinPermissionWatcher(rt, std::move(announcement), std::move(check)));
    w->start();
    return w;
}

void KestrinPermissionWatcher::start() {
    std::weak_ptr<KestrinPermissionWatcher> weak = weak_from_this();
    if (announcement_) {
        announcementObserver_ = rt_.distributedCenter.addObserver(
            *announcement_,
            whileAlive(weak, [](KestrinPermissionWatcher& self, const Notification&) { self.announced(); }));
    }
    activationObserver_ = rt_.defaultCenter.addObserver(
        didBecomeActiveNotification,
        whileAlive(weak, [](KestrinPermissionWatcher& self, const Notification&) { self.reactivated(); }));
    poll_ = rt_.mainLoop.repeating(pollSeconds, RunLoopMode::Common, whileAlive(weak, &KestrinPermissionWatcher::reread));
}

KestrinPermissionWatcher::~KestrinPermissionWatcher() {
    if (poll_) poll_->invalidate();
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::accessibility(Runtime& rt) {
    return init(rt, std::string(accessibilityAnnouncement), [&rt] { return rt.accessibility.isProcessTrusted(); });
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::screenRecording(Runtime& rt) {
    return init(rt, std::nullopt, [&rt] { return rt.permissions.preflightScreenCaptureAccess(); });
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::postEvent(Runtime& rt) {
    return init(rt, std::nullopt, [&rt] { return rt.permissions.preflightPostEventAccess(); });
}

KestrinPermissionWatcher::ObserverToken KestrinPermissionWatcher::observeGranted(Observer observer) {
    const ObserverToken t = nextObserver_++;
    observers_[t] = std::make_shared<Observer>(std::move(observer));
    return t;
}

void KestrinPermissionWatcher::removeGrantedObserver(ObserverToken token) { observers_.erase(token); }

void KestrinPermissionWatcher::reread() {
    if (rt_.mainLoop.now() < quietUntil_) return;
    const bool v = check_();
    if (v == isGranted_) return;
    isGranted_ = v;
    // An observer may remove observers (itself included) while being told.
    std::vector<std::shared_ptr<Observer>> toTell;
    for (const auto& [t, o] : observers_) toTell.push_back(o);
    for (const auto& o : toTell) (*o)(v);
}

void KestrinPermissionWatcher::announced() {
    quietUntil_ = rt_.mainLoop.now() + commitSeconds;
    rt_.mainLoop.after(commitSeconds, whileAlive(weak_from_this(), [](KestrinPermissionWatcher& self) {
        self.quietUntil_ = kDistantPast;
        self.reread();
    }));
}

std::string KestrinPermissionWatcher::rawValue(Pane pane) {
    for (const auto& p : kPaneAnchors)
        if (p.pane == pane) return std::string(kPaneLinkPrefix) + p.anchor;
    return {};
}

std::optional<KestrinPermissionWatcher::Pane> KestrinPermissionWatcher::pane(const std::string& raw) {
    for (const auto& p : kPaneAnchors)
        if (raw == std::string(kPaneLinkPrefix) + p.anchor) return p.pane;
    return std::nullopt;
}

void KestrinPermissionWatcher::openSettings(Runtime& rt, Pane pane) { rt.workspace.openURL(rawValue(pane)); }

bool KestrinPermissionWatcher::promptForAccessibility(Runtime& rt) { return rt.accessibility.isProcessTrustedWithPrompt(); }

bool KestrinPermissionWatcher::promptForPostEvent(Runtime& rt) { return rt.permissions.requestPostEventAccess(); }

}  // namespace loftwing
