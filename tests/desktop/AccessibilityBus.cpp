#include "AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace loftwing::desktop {

namespace {

// The accessibility bus's own configuration, as the desktop's one but with
// no services to start: the registry is our child (below), so that it ends
// with the test process rather than outliving its bus.
constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>accessibility</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path=@PATH@</listen>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
constexpr const char* kRegistry = "/usr/libexec/at-spi2-registryd";

// Starts argv with the write end of a pipe as its file descriptor
// `reportFd`, in an environment without a display or a session bus and with
// AT_SPI_BUS_ADDRESS; it gets SIGTERM when the test process ends. The pid
// (or -1) and the read end of the pipe.
pid_t spawnReporting(const std::vector<std::string>& argv, int reportFd, const std::string& busAddress, int& readEnd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(fds[1], reportFd);
        if (fds[1] != reportFd) close(fds[1]);
        close(fds[0]);
        // Nothing of one test's display or session reaches the bus.
        unsetenv("DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("AT_SPI_BUS_ADDRESS", busAddress.c_str(), 1);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    readEnd = fds[0];
    return pid;
}

// Reads from fd until a line holding `expected` (the line, without its end)
// or the end of the stream (nothing); closes fd.
std::optional<std::string> readLineWith(int fd, const std::string& expected) {
    std::string text;
    char buf[512];
    std::optional<std::string> found;
    while (!found) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, buf + n);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            if (const std::string line = text.substr(start, end - start); line.find(expected) != std::string::npos) {
                found = line;
                break;
            }
    }
    close(fd);
    return found;
}

void endChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// The running bus and its registry; ends both when the process exits.
struct RunningBus {
    pid_t bus = -1;
    pid_t registry = -1;
    std::string dir;
    std::string address;

    ~RunningBus() {
        endChild(registry);
        endChild(bus);
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }

    bool start(std::string& problem) {
        if (access(kRegistry, X_OK) != 0) {
            problem = std::string("no accessibility registry at ") + kRegistry + " (package at-spi2-core)";
            return false;
        }
        char pattern[] = "/tmp/lw-a11y-bus-XXXXXX";
        if (!mkdtemp(pattern)) {
            problem = "cannot make a folder for the accessibility bus";
            return false;
        }
        dir = pattern;
        const std::string path = dir + "/bus";
        std::string config = kConfig;
        config.replace(config.find("@PATH@"), 6, path);
        std::ofstream(dir + "/bus.conf") << config;

        // The bus prints its address once it listens.
        int report = -1;
        bus = spawnReporting({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork", "--print-address=3"}, 3,
                             "unix:path=" + path, report);
        auto printed = bus > 0 ? readLineWith(report, "unix:") : std::nullopt;
        if (!printed) {
            problem = "the accessibility bus (dbus-daemon) did not start";
            return false;
        }
        address = *printed;
        // The registry says so once it holds its name on the bus.
        registry = spawnReporting({kRegistry}, 1, address, report);
        if (registry <= 0 || !readLineWith(report, "org.a11y.atspi.Registry")) {
            problem = "the accessibility registry did not start on " + address;
            return false;
        }
        return true;
    }
};

RunningBus& runningBus() {
    static RunningBus bus;
    return bus;
}

}  // namespace

bool AccessibilityBus::ensure(std::string& problem) {
    RunningBus& bus = runningBus();
    static std::string startProblem;
    static const bool started = bus.start(startProblem);
    if (!started) {
        problem = startProblem;
        return false;
    }
    return true;
}

namespace {

// org.a11y.Bus on a session bus, as at-spi-bus-launcher serves it: the
// address of the accessibility bus, and the desktop's accessibility switches
// (org.a11y.Status IsEnabled and ScreenReaderEnabled, both off at first),
// which clients read and set through org.freedesktop.DBus.Properties and
// follow through PropertiesChanged.
class BusAddressService final : public QDBusVirtualObject {
public:
    BusAddressService(QDBusConnection connection, QString address)
        : connection_(std::move(connection)), address_(std::move(address)) {}
    ~BusAddressService() override {
        connection_.unregisterObject(kPath);
        connection_.unregisterService(kService);
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    bool start() {
        return connection_.isConnected() && connection_.registerVirtualObject(kPath, this) &&
               connection_.registerService(kService);
    }
    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.a11y.Bus\"><method name=\"GetAddress\">"
                              "<arg type=\"s\" direction=\"out\"/></method></interface>"
                              "<interface name=\"org.a11y.Status\">"
                              "<property name=\"IsEnabled\" type=\"b\" access=\"readwrite\"/>"
                              "<property name=\"ScreenReaderEnabled\" type=\"b\" access=\"readwrite\"/>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QLatin1String(kService) && message.member() == QLatin1String("GetAddress")) {
            connection.send(message.createReply(address_));
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties")) return false;
        const auto args = message.arguments();
        if (args.isEmpty() || args[0].toString() != QLatin1String(kStatus)) {
            connection.send(
                message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
            return true;
        }
        if (message.member() == QLatin1String("GetAll")) {
            QVariantMap all;
            for (auto it = status_.begin(); it != status_.end(); ++it) all[it.key()] = it.value();
            connection.send(message.createReply(all));
            return true;
        }
        const QString name = args.size() > 1 ? args[1].toString() : QString();
        if (!status_.contains(name)) {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(status_[name]))));
            return true;
        }
        if (message.member() == QLatin1String("Set") && args.size() > 2) {
            const QVariant value = args[2].value<QDBusVariant>().variant();
            if (value.typeId() != QMetaType::Bool) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a boolean")));
                return true;
            }
            status_[name] = value.toBool();
            connection.send(message.createReply());
            QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("PropertiesChanged"));
            QVariantMap values;
            values[name] = value.toBool();
            changed << QString::fromLatin1(kStatus) << values << QStringList();
            connection.send(changed);
            return true;
        }
        return false;
    }

private:
    static constexpr const char* kStatus = "org.a11y.Status";
    static constexpr const char* kService = "org.a11y.Bus";
    static constexpr const char* kPath = "/org/a11y/bus";
    QDBusConnection connection_;
    QString address_;
    QMap<QString, bool> status_{{QStringLiteral("IsEnabled"), false}, {QStringLiteral("ScreenReaderEnabled"), false}};
};

// The service on a thread of its own: a client in this process (the
// program's accessibility switch) may then call it with a blocking call from
// the main thread.
class AnnouncedBus final : public QObject {
public:
    explicit AnnouncedBus(BusAddressService* service) : service_(service) {
        thread_.start();
        service_->moveToThread(&thread_);
    }
    ~AnnouncedBus() override {
        BusAddressService* service = service_;
        QMetaObject::invokeMethod(
            service, [service] { delete service; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool start() {
        bool started = false;
        QMetaObject::invokeMethod(
            service_, [&] { started = service_->start(); }, Qt::BlockingQueuedConnection);
        return started;
    }

private:
    QThread thread_;
    BusAddressService* service_;
};

}  // namespace

std::unique_ptr<QObject> AccessibilityBus::announce(const std::string& sessionBusAddress, std::string& problem) {
    static int serial = 0;
    const QString name = QStringLiteral("lw-session-%1").arg(++serial);
    auto announced = std::make_unique<AnnouncedBus>(
        new BusAddressService(QDBusConnection::connectToBus(QString::fromStdString(sessionBusAddress), name),
                              QString::fromStdString(runningBus().address)));
    if (!announced->start()) {
        problem = "cannot offer org.a11y.Bus on the session bus " + sessionBusAddress;
        return nullptr;
    }
    return announced;
}

std::string AccessibilityBus::address() { return runningBus().address; }

}  // namespace loftwing::desktop
