#include "backends/linux/atspi/AccessibilityStatusSwitch.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include "backends/posix/PrivateFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace loftwing {

namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

QDBusConnection connect(const std::string& address) {
    static int serial = 0;
    const QString name = QStringLiteral("loftwing-a11y-status-%1").arg(++serial);
    if (address.empty()) return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(QString::fromStdString(address), name);
}

}  // namespace

AccessibilityStatusSwitch::Marker AccessibilityStatusSwitch::Marker::at(const std::string& path) {
    Marker m;
    if (path.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime == '/') m = {runtime, "loftwing", "a11y-on"};
        return m;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return m;
    m.base = slash == 0 ? "/" : path.substr(0, slash);
    m.name = path.substr(slash + 1);
    return m;
}

int AccessibilityStatusSwitch::Marker::openFolder() const {
    return base.empty() ? -1 : PrivateFolder::open(base, below);
}

void AccessibilityStatusSwitch::Marker::write(const std::string& text) const {
    const int folder = openFolder();
    if (folder < 0) return;
    // Whatever lies at the name in this private folder (an earlier marker, a
    // link someone planted) is replaced, never followed nor truncated.
    ::unlinkat(folder, name.c_str(), 0);
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string AccessibilityStatusSwitch::Marker::text() const {
    const int folder = openFolder();
    if (folder < 0) return {};
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folder);
    if (fd < 0) return {};
    struct stat st {};
    char text[32] = {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    const ssize_t n = ours ? ::read(fd, text, sizeof text - 1) : -1;
    ::close(fd);
    if (n <= 0) return {};
    std::string word(text, static_cast<std::size_t>(n));
    const std::size_t endOfWord = word.find_first_of(" \t\n");
    if (endOfWord != std::string::npos) word.resize(endOfWord);
    return word;
}

void AccessibilityStatusSwitch::Marker::remove() const {
    const int folder = openFolder();
    if (folder < 0) return;
    ::unlinkat(folder, name.c_str(), 0);
    ::close(folder);
}

AccessibilityStatusSwitch::AccessibilityStatusSwitch(DiagnosticLog& log, const std::string& address,
                                                     const std::string& markerPath)
    : log_(log), bus_(connect(address)), marker_(Marker::at(markerPath)) {
    if (!bus_.isConnected()) {
        outcome_ = Outcome::NoSessionBus;
        wplog(log_, "accessibility: no session bus; applications' accessibility cannot be turned on, so browsers "
                    "and Qt programs take neither clicks nor scrolling through their copies");
        return;
    }
    const auto enabled = read("IsEnabled");
    if (!enabled) {
        outcome_ = Outcome::Unavailable;
        wplog(log_, "accessibility: org.a11y.Status cannot be read on the session bus (no at-spi-bus-launcher); "
                    "applications' accessibility stays as it is");
        return;
    }
    if (*enabled) {
        const MarkerState marker = readMarker();
        if (marker == MarkerState::Kept) {
            // Left on by an earlier run at the user's wish: ours again.
            outcome_ = Outcome::TurnedOn;
            restoreOff_ = true;
            marker_.write(std::to_string(getpid()) + "\n");
            wplog(log_, "accessibility: IsEnabled was left on by an earlier run, as Loftwing's setting asks; it is "
                        "put back to off when Loftwing ends without that setting");
            return;
        }
        if (marker == MarkerState::OfAnEndedRun) {
            // Left on by a run that was killed: ours to put back.
            outcome_ = Outcome::TurnedOn;
            restoreOff_ = true;
            marker_.write(std::to_string(getpid()) + "\n");
            wplog(log_, "accessibility: IsEnabled was left on by an earlier run that was killed; it is put back "
                        "to off when Loftwing ends");
            return;
        }
        outcome_ = Outcome::AlreadyOn;
        wplog(log_, "accessibility: already on (IsEnabled true); left as the user set it");
        return;
    }
    if (!write("IsEnabled", true)) {
        outcome_ = Outcome::Unavailable;
        wplog(log_, "accessibility: could not set org.a11y.Status IsEnabled; applications' accessibility stays off");
        return;
    }
    outcome_ = Outcome::TurnedOn;
    restoreOff_ = true;
    marker_.write(std::to_string(getpid()) + "\n");
    wplog(log_, "accessibility: turned on for running applications (IsEnabled was off); put back when Loftwing ends");
}

AccessibilityStatusSwitch::~AccessibilityStatusSwitch() {
    restore();
    QDBusConnection::disconnectFromBus(bus_.name());
}

void AccessibilityStatusSwitch::restore() {
    if (!restoreOff_) return;
    restoreOff_ = false;
    if (keep_) {
        marker_.write("kept\n");
        wplog(log_, "accessibility: left on for the next sessions (IsEnabled true), as Loftwing's setting asks");
        return;
    }
    if (write("IsEnabled", false)) wplog(log_, "accessibility: put back to off (IsEnabled false)");
    else wplog(log_, "accessibility: could not put IsEnabled back to off");
    marker_.remove();
}

AccessibilityStatusSwitch::MarkerState AccessibilityStatusSwitch::readMarker() const {
    const std::string word = marker_.text();
    if (word.empty()) return MarkerState::None;
    if (word == "kept") return MarkerState::Kept;
    char* end = nullptr;
    const long pid = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || pid <= 0) return MarkerState::None;
    if (pid == getpid()) return MarkerState::Ours;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? MarkerState::OfAnEndedRun : MarkerState::None;
}

std::optional<bool> AccessibilityStatusSwitch::read(const char* property) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    m << QString(kStatus) << QString(property);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant v = reply.arguments().front().value<QDBusVariant>().variant();
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

bool AccessibilityStatusSwitch::write(const char* property, bool value) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    m << QString(kStatus) << QString(property) << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace loftwing
