#pragma once

#include "backends/gnome/windows/GnomeWindowSource.h"
#include "platform/base/DiagnosticLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QDBusArgument;
class QDBusServiceWatcher;

namespace loftwing {

// The shell's windows from Loftwing's GNOME Shell extension: its object
// (kPath, interface kInterface) on the connection that owns org.gnome.Shell,
// read with GetWindows and followed by its WindowsChanged signal.
//
// The object is trusted only from the shell: the owner of org.gnome.Shell
// must be a process the trust check accepts (by default one of our user
// running /usr/bin/gnome-shell or another gnome-shell executable), since any
// program on the session bus may take a free name. Calls go to that owner's
// unique name, and a signal from any other sender is dropped. When the
// owner changes (the shell restarted, or ended) the list is emptied and read
// again from the new owner once it passes the check.
//
// Main thread only.
class GnomeShellWindows : public QObject, public GnomeWindowSource {
    Q_OBJECT

public:
    static constexpr const char* kShellName = "org.gnome.Shell";
    static constexpr const char* kPath = "/io/github/loftwing/Shell";
    static constexpr const char* kInterface = "io.github.loftwing.Shell1";
    // The interface version this backend speaks.
    static constexpr unsigned kVersion = 1;
    static constexpr int kCallTimeoutMs = 2000;

    enum class State {
        NoShell,       // nothing owns org.gnome.Shell
        NotTheShell,   // its owner is not the shell
        NoExtension,   // the shell answers, its extension does not (not installed, not enabled)
        OtherVersion,  // the extension speaks another version of the interface
        Ready,
    };

    using TrustCheck = std::function<bool(ProcessID owner)>;
    // Whether the process is the shell: of our user, and its executable is named gnome-shell.
    static bool isShellProcess(ProcessID pid);

    GnomeShellWindows(DiagnosticLog& log, QDBusConnection bus, TrustCheck trusted = isShellProcess);
    ~GnomeShellWindows() override;

    State state() const { return state_; }
    const GnomeWindowList& windows() const override { return list_; }
    bool activate(WindowID id) override;
    // Keeps the window above the others (or lets it go back among them).
    bool makeAbove(WindowID id, bool above);
    Token observe(std::function<void()> changed) override;
    void unobserve(Token token) override;

    // The windows of a GetWindows answer or a WindowsChanged signal
    // (aa{sv}); an entry without an id, or with one that is no 32-bit
    // number, is left out.
    static std::vector<GnomeWindow> readWindows(const QDBusArgument& list);

private slots:
    void signalled(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void attach(const QString& owner);
    void detach();
    void take(std::vector<GnomeWindow> windows);
    void setState(State state, const char* why);
    void tell();
    bool call(const char* method, const QList<QVariant>& arguments);

    DiagnosticLog& log_;
    QDBusConnection bus_;
    TrustCheck trusted_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString owner_;  // the shell's unique name while attached
    State state_ = State::NoShell;
    GnomeWindowList list_;
    std::map<Token, std::function<void()>> observers_;
    Token next_ = 1;
};

}  // namespace loftwing
