#include "backends/linux/atspi/AccessibilityStatusSwitch.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

std::string defaultMarker() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? std::string(runtime) + "/loftwing-a11y-on" : std::string();
}

}  // namespace

AccessibilityStatusSwitch::AccessibilityStatusSwitch(DiagnosticLog& log, const std::string& address,
                                                     std::string markerPath)
    : log_(log), bus_(connect(address)), marker_(markerPath.empty() ? defaultMarker() : std::move(markerPath)) {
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
        const Marker marker = readMarker();
        if (marker == Marker::Kept) {
            // Left on by an earlier run at the user's wish: ours again.
            outcome_ = Outcome::TurnedOn;
            restoreOff_ = true;
            std::ofstream(marker_) << getpid() << "\n";
            wplog(log_, "accessibility: IsEnabled was left on by an earlier run, as Loftwing's setting asks; it is "
                        "put back to off when Loftwing ends without that setting");
            return;
        }
        if (marker == Marker::OfAnEndedRun) {
            // Left on by a run that was killed: ours to put back.
            outcome_ = Outcome::TurnedOn;
            restoreOff_ = true;
            std::ofstream(marker_) << getpid() << "\n";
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
    if (!marker_.empty()) std::ofstream(marker_) << getpid() << "\n";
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
        if (!marker_.empty()) std::ofstream(marker_) << "kept\n";
        wplog(log_, "accessibility: left on for the next sessions (IsEnabled true), as Loftwing's setting asks");
        return;
    }
    if (write("IsEnabled", false)) wplog(log_, "accessibility: put back to off (IsEnabled false)");
    else wplog(log_, "accessibility: could not put IsEnabled back to off");
    if (!marker_.empty()) std::remove(marker_.c_str());
}

AccessibilityStatusSwitch::Marker AccessibilityStatusSwitch::readMarker() const {
    if (marker_.empty()) return Marker::None;
    std::ifstream in(marker_);
    std::string word;
    if (!(in >> word)) return Marker::None;
    if (word == "kept") return Marker::Kept;
    char* end = nullptr;
    const long pid = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || pid <= 0) return Marker::None;
    if (pid == getpid()) return Marker::Ours;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? Marker::OfAnEndedRun : Marker::None;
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
