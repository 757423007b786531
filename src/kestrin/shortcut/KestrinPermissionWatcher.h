#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/Workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// Keeps one system permission's state current for a view: reads it when
// created, every second (also while a menu is open or a drag is tracked),
// whenever the application becomes active, and, after the system announces a
// change, once more when a short settling time has passed. `isGranted`
// changes, and observers hear of it, only when the state really changes.
class KestrinPermissionWatcher : public std::enable_shared_from_this<KestrinPermissionWatcher> {
public:
    using Check = std::function<bool()>;
    using Observer = std::function<void(bool isGranted)>;
    using ObserverToken = std::uint64_t;

    // What a watcher runs on: the main loop for its reads, this
    // application's notifications (its activation) and the system's
    // announcements. They must outlive the watcher.
    struct Services {
        MainLoop& mainLoop;
        NotificationCenter& defaultCenter;
        NotificationCenter& distributedCenter;
    };

    // The privacy panes of the system settings.
    enum class Pane { accessibility, screenRecording, inputMonitoring, camera, microphone };

    static constexpr double pollSeconds = 1.0;
    static constexpr double commitSeconds = 1.5;
    static constexpr const char* accessibilityAnnouncement = "com.apple.accessibility.api";
    static constexpr const char* didBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

    // Starts watching at once: reads the state, observes the announcement (on
    // the distributed center) and the application's activation (on the
    // default center), and starts the poll timer.
    static std::shared_ptr<KestrinPermissionWatcher> init(const Services& services,
                                                          std::optional<std::string> announcement, Check check);
    static std::shared_ptr<KestrinPermissionWatcher> accessibility(const Services& services, Accessibility& ax);
    static std::shared_ptr<KestrinPermissionWatcher> screenRecording(const Services& services,
                                                                     Permissions& permissions);
    static std::shared_ptr<KestrinPermissionWatcher> postEvent(const Services& services, Permissions& permissions);

    // Releasing the watcher stops the timer and removes both observers.
    ~KestrinPermissionWatcher();
    KestrinPermissionWatcher(const KestrinPermissionWatcher&) = delete;
    KestrinPermissionWatcher& operator=(const KestrinPermissionWatcher&) = delete;

    bool isGranted() const { return isGranted_; }
    // Observers are told, in the order they were added, each time isGranted changes.
    ObserverToken observeGranted(Observer observer);
    void removeGrantedObserver(ObserverToken token);

    // Reads the state now, unless within the quiet period after an announcement.
    void reread();
    void announced();
    void reactivated() { reread(); }

    // "x-apple.systempreferences:com.apple.preference.security?Privacy_..."
    static std::string rawValue(Pane pane);
    // The pane whose text value this is; any other text gives none.
    static std::optional<Pane> pane(const std::string& rawValue);
    static void openSettings(Workspace& workspace, Pane pane);
    // True when trusted; asks the system to show its prompt when not.
    static bool promptForAccessibility(Accessibility& ax);
    static bool promptForPostEvent(Permissions& permissions);

private:
    KestrinPermissionWatcher(const Services& services, std::optional<std::string> announcement, Check check);
    void start();

    Services services_;
    bool isGranted_ = false;
    Check check_;
    std::optional<std::string> announcement_;
    std::shared_ptr<Timer> poll_;
    TimePoint quietUntil_;
    NotificationCenter::Token announcementObserver_;
    NotificationCenter::Token activationObserver_;
    ObserverToken nextObserver_ = 1;
    std::map<ObserverToken, std::shared_ptr<Observer>> observers_;
};

}  // namespace loftwing
