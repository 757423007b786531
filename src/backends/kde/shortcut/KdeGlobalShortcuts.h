#pragma once

#include "platform/base/DiagnosticLog.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/EventTap.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace loftwing {

// The shortcut's key tap on KDE Plasma: a global shortcut of KDE's own
// service (org.kde.kglobalaccel on the session bus, which KWin provides),
// registered as the action "toggle-pin" of the component "loftwing". The
// compositor takes the key press away from the focused window and tells the
// component (its globalShortcutPressed signal); each press is handed to the
// callback as a key-down with the virtual key code and flags of the shortcut
// the callback matches. No dialog is shown: the service binds the key asked
// for, or says that another component holds it.
//
// The registration follows the shortcut the callback matches (the tap's
// `watched` function): it is asked for again when the tap is told the
// shortcut changed. The key is bound when the tap is made (its presses are
// ignored until it is enabled); disabling the tap gives the key back (the
// action keeps no key), enabling it asks for it again. A key another component holds is
// refused by the service and written to the debug log: while it is refused
// no tap is made (the caller retries), and a live tap whose new key is
// refused asks again every 2 s. A tap that goes marks the action inactive,
// as KDE's programs do when they end, so the key is free for others.
//
// Main thread only; needs a QCoreApplication.
class KdeGlobalShortcuts : public EventTapService {
public:
    static constexpr const char* kService = "org.kde.kglobalaccel";
    static constexpr const char* kComponent = "loftwing";
    static constexpr const char* kAction = "toggle-pin";
    static constexpr double kRetrySeconds = 2.0;

    explicit KdeGlobalShortcuts(DiagnosticLog& log);
    ~KdeGlobalShortcuts() override;
    KdeGlobalShortcuts(const KdeGlobalShortcuts&) = delete;
    KdeGlobalShortcuts& operator=(const KdeGlobalShortcuts&) = delete;

    // Whether KDE's shortcut service answers on the session bus.
    bool serviceAvailable() const;
    // Nothing when the service is not there, the shortcut has no key of the
    // table, or another component holds the key.
    std::shared_ptr<EventTap> createKeyDownTap(Callback callback, WatchedShortcut watched) override;

    // The component's and action's names as the service knows them.
    static QStringList actionId();

private:
    class Tap;
    DiagnosticLog& log_;
    ThreadAffinity thread_;
};

// Receives the component's globalShortcutPressed signal (Qt's D-Bus signals
// reach slots only).
class KdeShortcutReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString& component, const QString& action)> pressed;
public Q_SLOTS:
    void globalShortcutPressed(const QString& component, const QString& action, qlonglong timestamp);
};

}  // namespace loftwing
