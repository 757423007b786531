#include "AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <chrono>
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

// org.a11y.Bus on a session bus: the address of the accessibility bus.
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
                              "<arg type=\"s\" direction=\"out\"/></method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kService || message.member() != QLatin1String("GetAddress")) return false;
        connection.send(message.createReply(address_));
        return true;
    }

private:
    static constexpr const char* kService = "org.a11y.Bus";
    static constexpr const char* kPath = "/org/a11y/bus";
    QDBusConnection connection_;
    QString address_;
};

}  // namespace

std::unique_ptr<QObject> AccessibilityBus::announce(const std::string& sessionBusAddress, std::string& problem) {
    static int serial = 0;
    const QString name = QStringLiteral("lw-session-%1").arg(++serial);
    auto service = std::make_unique<BusAddressService>(
        QDBusConnection::connectToBus(QString::fromStdString(sessionBusAddress), name),
        QString::fromStdString(runningBus().address));
    if (!service->start()) {
        problem = "cannot offer org.a11y.Bus on the session bus " + sessionBusAddress;
        return nullptr;
    }
    return service;
}

}  // namespace loftwing::desktop
