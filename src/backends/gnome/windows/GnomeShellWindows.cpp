#include "backends/gnome/windows/GnomeShellWindows.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace loftwing {

namespace {

constexpr const char* kSignal = "WindowsChanged";

// A (iiii) rectangle inside a variant.
Rect readRect(const QVariant& v) {
    if (!v.canConvert<QDBusArgument>()) return {};
    const auto arg = v.value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    arg.beginStructure();
    arg >> x >> y >> width >> height;
    arg.endStructure();
    return {double(x), double(y), double(width), double(height)};
}

std::optional<GnomeWindow> readWindow(const QVariantMap& m) {
    bool ok = false;
    const qulonglong id = m.value(QStringLiteral("id")).toULongLong(&ok);
    if (!ok || id == 0 || id > UINT32_MAX) return std::nullopt;
    GnomeWindow w;
    w.id = static_cast<WindowID>(id);
    w.title = m.value(QStringLiteral("title")).toString().toStdString();
    w.appId = m.value(QStringLiteral("app-id")).toString().toStdString();
    w.wmClass = m.value(QStringLiteral("wm-class")).toString().toStdString();
    const int pid = m.value(QStringLiteral("pid")).toInt(&ok);
    if (ok && pid > 0) w.pid = pid;
    w.frame = readRect(m.value(QStringLiteral("frame")));
    w.buffer = readRect(m.value(QStringLiteral("buffer")));
    w.stacking = m.value(QStringLiteral("stacking")).toUInt();
    w.focused = m.value(QStringLiteral("focused")).toBool();
    w.minimized = m.value(QStringLiteral("minimized")).toBool();
    w.above = m.value(QStringLiteral("above")).toBool();
    w.skipTaskbar = m.value(QStringLiteral("skip-taskbar")).toBool();
    w.onActiveWorkspace = m.value(QStringLiteral("on-active-workspace"), true).toBool();
    w.x11 = m.value(QStringLiteral("client")).toString() == QStringLiteral("x11");
    return w;
}

const char* stateName(GnomeShellWindows::State s) {
    switch (s) {
    case GnomeShellWindows::State::NoShell: return "no shell";
    case GnomeShellWindows::State::NotTheShell: return "not the shell";
    case GnomeShellWindows::State::NoExtension: return "no extension";
    case GnomeShellWindows::State::OtherVersion: return "another version";
    case GnomeShellWindows::State::Ready: return "ready";
    }
    return "?";
}

}  // namespace

bool GnomeShellWindows::isShellProcess(ProcessID pid) {
    if (pid <= 0) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (::stat(proc.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink((proc + "/exe").c_str(), path, sizeof path - 1);
    if (n <= 0) return false;
    std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return exe.substr(slash == std::string::npos ? 0 : slash + 1) == "gnome-shell";
}

std::vector<GnomeWindow> GnomeShellWindows::readWindows(const QDBusArgument& list) {
    std::vector<GnomeWindow> out;
    if (list.currentType() != QDBusArgument::ArrayType) return out;
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap m;
        list >> m;
        if (auto w = readWindow(m)) out.push_back(std::move(*w));
    }
    list.endArray();
    return out;
}

GnomeShellWindows::GnomeShellWindows(DiagnosticLog& log, QDBusConnection bus, TrustCheck trusted)
    : log_(log), bus_(std::move(bus)), trusted_(std::move(trusted)) {
    watcher_ = new QDBusServiceWatcher(kShellName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &GnomeShellWindows::ownerChanged);
    if (!bus_.isConnected()) {
        setState(State::NoShell, "no session bus");
        return;
    }
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(kShellName);
    if (owner.isValid()) attach(owner.value());
    else setState(State::NoShell, "nothing owns org.gnome.Shell on the session bus");
}

GnomeShellWindows::~GnomeShellWindows() { detach(); }

void GnomeShellWindows::attach(const QString& owner) {
    const QDBusReply<uint> pid = bus_.interface()->servicePid(owner);
    if (!pid.isValid() || !trusted_(static_cast<ProcessID>(pid.value()))) {
        setState(State::NotTheShell, "the owner of org.gnome.Shell is not GNOME Shell; its answers are not taken");
        return;
    }
    owner_ = owner;
    bus_.connect(owner_, kPath, kInterface, kSignal, this, SLOT(signalled(QDBusMessage)));

    QDBusMessage version = QDBusMessage::createMethodCall(
        owner_, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    version << QString(kInterface) << QStringLiteral("Version");
    const QDBusMessage v = bus_.call(version, QDBus::Block, kCallTimeoutMs);
    if (v.type() != QDBusMessage::ReplyMessage || v.arguments().isEmpty()) {
        wplog(log_, [&] {
            return "GNOME Shell: asked for the shell extension's version: " + v.errorMessage().toStdString();
        });
        setState(State::NoExtension, "GNOME Shell answers, but Loftwing's shell extension does not");
        return;
    }
    const unsigned got = v.arguments().front().value<QDBusVariant>().variant().toUInt();
    if (got != kVersion) {
        wplog(log_, [&] {
            return "GNOME Shell: Loftwing's shell extension speaks version " + std::to_string(got) +
                   ", this Loftwing " + std::to_string(kVersion);
        });
        setState(State::OtherVersion, "the shell extension is of another version");
        return;
    }
    const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(owner_, kPath, kInterface,
                                                                        QStringLiteral("GetWindows")),
                                         QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        setState(State::NoExtension, "Loftwing's shell extension did not give the windows");
        return;
    }
    setState(State::Ready, "Loftwing's shell extension answers");
    take(readWindows(reply.arguments().front().value<QDBusArgument>()));
}

void GnomeShellWindows::detach() {
    if (owner_.isEmpty()) return;
    bus_.disconnect(owner_, kPath, kInterface, kSignal, this, SLOT(signalled(QDBusMessage)));
    owner_.clear();
}

void GnomeShellWindows::ownerChanged(const QString&, const QString&, const QString& newOwner) {
    detach();
    const bool had = !list_.frontToBack().empty();
    list_.clear();
    if (newOwner.isEmpty()) setState(State::NoShell, "GNOME Shell left the session bus");
    else attach(newOwner);
    if (had && state_ != State::Ready) tell();
}

void GnomeShellWindows::signalled(const QDBusMessage& message) {
    // Only the shell's own connection speaks for the shell.
    if (owner_.isEmpty() || message.service() != owner_ || message.arguments().isEmpty()) return;
    take(readWindows(message.arguments().front().value<QDBusArgument>()));
}

void GnomeShellWindows::take(std::vector<GnomeWindow> windows) {
    list_.replace(std::move(windows));
    tell();
}

void GnomeShellWindows::tell() {
    // A copy: an observer may unobserve while it runs.
    const auto observers = observers_;
    for (const auto& [token, changed] : observers) changed();
}

void GnomeShellWindows::setState(State state, const char* why) {
    if (state == state_ && state != State::Ready) return;
    state_ = state;
    wplog(log_, [&] { return std::string("GNOME Shell: ") + why + " (" + stateName(state) + ")"; });
}

bool GnomeShellWindows::call(const char* method, const QList<QVariant>& arguments) {
    if (state_ != State::Ready) return false;
    QDBusMessage m = QDBusMessage::createMethodCall(owner_, kPath, kInterface, QString::fromLatin1(method));
    m.setArguments(arguments);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

bool GnomeShellWindows::activate(WindowID id) { return call("Activate", {QVariant::fromValue(qulonglong(id))}); }

bool GnomeShellWindows::makeAbove(WindowID id, bool above) {
    return call("MakeAbove", {QVariant::fromValue(qulonglong(id)), QVariant(above)});
}

GnomeWindowSource::Token GnomeShellWindows::observe(std::function<void()> changed) {
    const Token token = next_++;
    observers_.emplace(token, std::move(changed));
    return token;
}

void GnomeShellWindows::unobserve(Token token) { observers_.erase(token); }

}  // namespace loftwing
