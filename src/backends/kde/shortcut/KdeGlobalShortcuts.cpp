#include "backends/kde/shortcut/KdeGlobalShortcuts.h"

#include "backends/kde/shortcut/KdeKeyMap.h"
#include "kestrin/L10n.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QTimer>

namespace loftwing {

namespace {

constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// setShortcut's flags: the key is the one in force (SetPresent), and not the
// one the service remembers from an earlier run (NoAutoloading).
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;
// A call that does not come back in time is taken as failed.
constexpr int kCallTimeoutMs = 5000;

std::string describe(const QList<int>& keys) {
    std::string out;
    for (int k : keys) out += (out.empty() ? "" : ", ") + std::to_string(k);
    return "[" + out + "]";
}

QDBusMessage call(const char* method, const QList<QVariant>& arguments) {
    QDBusMessage m = QDBusMessage::createMethodCall(KdeGlobalShortcuts::kService, kPath, kInterface, method);
    m.setArguments(arguments);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, kCallTimeoutMs);
}

// Asks for the keys; what the service set (empty when another component holds them).
std::optional<QList<int>> setShortcut(const QList<int>& keys, std::string& error) {
    const QDBusMessage reply = call("setShortcut", {KdeGlobalShortcuts::actionId(), QVariant::fromValue(keys),
                                                    QVariant::fromValue(kSetPresent | kNoAutoloading)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = reply.errorMessage().toStdString();
        return std::nullopt;
    }
    return qdbus_cast<QList<int>>(reply.arguments().front());
}

}  // namespace

void KdeShortcutReceiver::globalShortcutPressed(const QString& component, const QString& action, qlonglong) {
    if (pressed) pressed(component, action);
}

QStringList KdeGlobalShortcuts::actionId() {
    // Component, action, and their names as KDE's shortcut settings show them.
    return {kComponent, kAction, "Loftwing", QString::fromStdString(L10n::text("Fissa o sblocca la finestra"))};
}

class KdeGlobalShortcuts::Tap : public EventTap, public std::enable_shared_from_this<Tap> {
public:
    Tap(DiagnosticLog& log, Callback callback, WatchedShortcut watched)
        : log_(log), callback_(std::move(callback)), watched_(std::move(watched)) {
        receiver_.pressed = [this](const QString& component, const QString& action) {
            thread_.assertOnOwnThread();
            if (!enabled_ || component != kComponent || action != kAction || !granted_) return;
            const TapShortcut s = watched_();
            callback_(TapEvent{TapEventType::KeyDown, s.keyCode, s.modifiers});
        };
        retry_.setInterval(static_cast<int>(kRetrySeconds * 1000));
        QObject::connect(&retry_, &QTimer::timeout, [this] {
            if (enabled_ && !granted_) ask();
        });
    }
    ~Tap() override {
        retry_.stop();
        if (!componentPath_.isEmpty())
            QDBusConnection::sessionBus().disconnect(kService, componentPath_, kComponentInterface,
                                                     "globalShortcutPressed", &receiver_,
                                                     SLOT(globalShortcutPressed(QString, QString, qlonglong)));
        call("setInactive", {actionId()});
    }

    // Registers the action and listens to its component; false when the
    // service cannot be reached.
    bool start() {
        const QDBusMessage registered = call("doRegister", {actionId()});
        if (registered.type() != QDBusMessage::ReplyMessage) {
            wplog(log_, [&] {
                return "global shortcut: KDE's shortcut service refused the registration: " +
                       registered.errorMessage().toStdString() + "; the shortcut is off";
            });
            return false;
        }
        const QDBusMessage component = call("getComponent", {QString(kComponent)});
        if (component.type() != QDBusMessage::ReplyMessage || component.arguments().isEmpty()) {
            wplog(log_, [&] {
                return "global shortcut: KDE's shortcut service has no component for loftwing: " +
                       component.errorMessage().toStdString() + "; the shortcut is off";
            });
            return false;
        }
        componentPath_ = qdbus_cast<QDBusObjectPath>(component.arguments().front()).path();
        return QDBusConnection::sessionBus().connect(kService, componentPath_, kComponentInterface,
                                                     "globalShortcutPressed", &receiver_,
                                                     SLOT(globalShortcutPressed(QString, QString, qlonglong)));
    }

    // Asks for the watched shortcut's key: whether the service bound it.
    bool ask() {
        const TapShortcut s = watched_();
        const std::optional<int> key = KdeKeyMap::qtKeyFor(s.keyCode, s.modifiers);
        if (!key) {
            wplog(log_, [&] {
                return "global shortcut: the key code " + std::to_string(s.keyCode) +
                       " has no KDE key; the shortcut is off";
            });
            granted_ = false;
            return false;
        }
        std::string error;
        const std::optional<QList<int>> set = setShortcut({*key}, error);
        granted_ = set && set->size() == 1 && set->front() == *key;
        if (granted_) {
            retry_.stop();
            wplog(log_, [&] { return "global shortcut: KDE bound the key " + std::to_string(*key); });
        } else {
            wplog(log_, [&] {
                return set ? "global shortcut refused: another component holds the key " + std::to_string(*key) +
                                 " (KDE set " + describe(*set) + ")"
                           : "global shortcut: KDE's shortcut service did not answer: " + error;
            });
            if (enabled_) retry_.start();
        }
        return granted_;
    }

    void setEnabled(bool enabled) override {
        thread_.assertOnOwnThread();
        if (enabled == enabled_) return;
        enabled_ = enabled;
        if (enabled_) {
            if (!granted_) ask();
            return;
        }
        retry_.stop();
        std::string error;
        setShortcut({}, error);
        granted_ = false;
    }
    bool isEnabled() const override { return enabled_; }
    void watchedShortcutChanged() override {
        thread_.assertOnOwnThread();
        if (enabled_) ask();
    }

private:
    DiagnosticLog& log_;
    Callback callback_;
    WatchedShortcut watched_;
    KdeShortcutReceiver receiver_;
    QString componentPath_;
    QTimer retry_;
    bool enabled_ = false;
    bool granted_ = false;
    ThreadAffinity thread_;
};

KdeGlobalShortcuts::KdeGlobalShortcuts(DiagnosticLog& log) : log_(log) {}

KdeGlobalShortcuts::~KdeGlobalShortcuts() = default;

bool KdeGlobalShortcuts::serviceAvailable() const {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kService).value();
}

std::shared_ptr<EventTap> KdeGlobalShortcuts::createKeyDownTap(Callback callback, WatchedShortcut watched) {
    thread_.assertOnOwnThread();
    if (!serviceAvailable()) {
        wplog(log_, "global shortcut: KDE's shortcut service (org.kde.kglobalaccel) is not on the session bus; the "
                    "shortcut is off");
        return nullptr;
    }
    auto tap = std::make_shared<Tap>(log_, std::move(callback), std::move(watched));
    if (!tap->start()) return nullptr;
    // The key must be free now; it stays bound, its presses ignored until the tap is enabled.
    if (!tap->ask()) return nullptr;
    return tap;
}

}  // namespace loftwing
