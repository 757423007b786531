#pragma once

#include "loftwing/Runtime.h"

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

    // The privacy panes of the system settings.
    enum class Pane { accessibility, screenRecording, inputMonitoring, camera, microphone };

    static constexpr double pollSeconds = 1.0;
    static constexpr double commitSeconds = 1.5;
    static constexpr const char* accessibilityAnnouncement = "com.apple.accessibility.api";
    static constexpr const char* didBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

    // Starts watching at once: reads the state, observes the announcement (on
    // the distributed center) and the application's activation (on the
    // default center), and starts the poll timer.
    static std::shared_ptr<KestrinPermissionWatcher> init(Runtime& rt, std::optional<std::string> announcement,
                                                          Check check);
    static std::shared_ptr<KestrinPermissionWatcher> accessibility(Runtime& rt);
    static std::shared_ptr<KestrinPermissionWatcher> screenRecording(Runtime& rt);
    static std::shared_ptr<KestrinPermissionWatcher> postEvent(Runtime& rt);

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
    static void openSettings(Runtime& rt, Pane pane);
    // True when trusted; asks the system to show its prompt when not.
    static bool promptForAccessibility(Runtime& rt);
    static bool promptForPostEvent(Runtime& rt);

private:
    KestrinPermissionWatcher(Runtime& rt, std::optional<std::string> announcement, Check check);
    void start();

    Runtime& rt_;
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
