#include "kestrin/shortcut/KestrinPermissionWatcher.h"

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

KestrinPermissionWatcher::KestrinPermissionWatcher(const Services& services, std::optional<std::string> announcement,
                                                   Check check)
    : services_(services), check_(std::move(check)), announcement_(std::move(announcement)), quietUntil_(kDistantPast) {
    isGranted_ = check_();  // the first value is announced to nobody
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::init(const Services& services,
                                                                         std::optional<std::string> announcement,
                                                                         Check check) {
    std::shared_ptr<KestrinPermissionWatcher> w(
        new KestrinPermissionWatcher(services, std::move(announcement), std::move(check)));
    w->start();
    return w;
}

void KestrinPermissionWatcher::start() {
    std::weak_ptr<KestrinPermissionWatcher> weak = weak_from_this();
    if (announcement_) {
        announcementObserver_ = services_.distributedCenter.addObserver(
            *announcement_,
            whileAlive(weak, [](KestrinPermissionWatcher& self, const Notification&) { self.announced(); }));
    }
    activationObserver_ = services_.defaultCenter.addObserver(
        didBecomeActiveNotification,
        whileAlive(weak, [](KestrinPermissionWatcher& self, const Notification&) { self.reactivated(); }));
    poll_ = services_.mainLoop.repeating(pollSeconds, RunLoopMode::Common,
                                         whileAlive(weak, &KestrinPermissionWatcher::reread));
}

KestrinPermissionWatcher::~KestrinPermissionWatcher() {
    if (poll_) poll_->invalidate();
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::accessibility(const Services& services,
                                                                                  Accessibility& ax) {
    return init(services, std::string(accessibilityAnnouncement), [&ax] { return ax.isProcessTrusted(); });
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::screenRecording(const Services& services,
                                                                                    Permissions& permissions) {
    return init(services, std::nullopt, [&permissions] { return permissions.preflightScreenCaptureAccess(); });
}

std::shared_ptr<KestrinPermissionWatcher> KestrinPermissionWatcher::postEvent(const Services& services,
                                                                              Permissions& permissions) {
    return init(services, std::nullopt, [&permissions] { return permissions.preflightPostEventAccess(); });
}

KestrinPermissionWatcher::ObserverToken KestrinPermissionWatcher::observeGranted(Observer observer) {
    const ObserverToken t = nextObserver_++;
    observers_[t] = std::make_shared<Observer>(std::move(observer));
    return t;
}

void KestrinPermissionWatcher::removeGrantedObserver(ObserverToken token) { observers_.erase(token); }

void KestrinPermissionWatcher::reread() {
    if (services_.mainLoop.now() < quietUntil_) return;
    const bool v = check_();
    if (v == isGranted_) return;
    isGranted_ = v;
    // An observer may remove observers (itself included) while being told.
    std::vector<std::shared_ptr<Observer>> toTell;
    for (const auto& [t, o] : observers_) toTell.push_back(o);
    for (const auto& o : toTell) (*o)(v);
}

void KestrinPermissionWatcher::announced() {
    quietUntil_ = services_.mainLoop.now() + commitSeconds;
    services_.mainLoop.after(commitSeconds, whileAlive(weak_from_this(), [](KestrinPermissionWatcher& self) {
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

void KestrinPermissionWatcher::openSettings(Workspace& workspace, Pane pane) { workspace.openURL(rawValue(pane)); }

bool KestrinPermissionWatcher::promptForAccessibility(Accessibility& ax) { return ax.isProcessTrustedWithPrompt(); }

bool KestrinPermissionWatcher::promptForPostEvent(Permissions& permissions) {
    return permissions.requestPostEventAccess();
}

}  // namespace loftwing
