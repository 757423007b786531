// The shell extension's client on a private session bus of the test's own,
// where the test's own connection takes org.gnome.Shell and answers as the
// extension does: what it reads from the answers and the signals, and whom
// it believes.
#include "../GnomeTestLog.h"
#include "FakeShellExtension.h"
#include "backends/gnome/windows/GnomeShellWindows.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace loftwing {
namespace {

constexpr int kPatienceMs = 60000;

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kPatienceMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::usleep(10000);
    }
    return true;
}

using gnometest::describe;
using gnometest::FakeExtension;
using gnometest::Lines;
using gnometest::windowsArgument;

// A bus daemon of the test's own, ended by its pid.
class PrivateBus {
public:
    PrivateBus() {
        char folder[] = "/tmp/loftwing-gnome-bus-XXXXXX";
        folder_ = ::mkdtemp(folder) ? folder : "";
        socket_ = folder_ + "/bus";
        address_ = "unix:path=" + socket_;
        std::string addressArg = "--address=" + address_;
        std::vector<std::string> argv = {"dbus-daemon", "--session", addressArg, "--nofork", "--nopidfile"};
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::unlink(socket_.c_str());
        ::rmdir(folder_.c_str());
    }
    bool ready() const {
        struct stat st {};
        return pid_ > 0 && waitFor([&] { return ::stat(socket_.c_str(), &st) == 0; });
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
    }

private:
    std::string folder_, socket_, address_;
    pid_t pid_ = -1;
};

void emitWindows(QDBusConnection& from, const QList<QVariantMap>& windows) {
    QDBusMessage signal = QDBusMessage::createSignal(GnomeShellWindows::kPath, GnomeShellWindows::kInterface,
                                                     QStringLiteral("WindowsChanged"));
    signal << windowsArgument(windows);
    from.send(signal);
}

class GnomeShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start (scripts/install-deps test)";
        extension.moveToThread(&answering);
        answering.start();
        shell = bus.connect(QStringLiteral("fake-shell-%1").arg(++serial));
        client = bus.connect(QStringLiteral("client-%1").arg(serial));
        extension.connection = &shell;
        ASSERT_TRUE(shell.isConnected() && client.isConnected());
        ASSERT_TRUE(exportExtension());
        ASSERT_TRUE(shell.registerService(GnomeShellWindows::kShellName));
        extension.windows = {describe(11, 4242, 0, false, "Back"), describe(12, 4243, 1, true, "Front")};
    }
    void TearDown() override {
        // What the client said, when the case failed.
        if (HasFailure())
            for (const std::string& line : log.lines) std::fprintf(stderr, "log: %s\n", line.c_str());
        unexportExtension();
        answering.quit();
        answering.wait();
        QDBusConnection::disconnectFromBus(shell.name());
        QDBusConnection::disconnectFromBus(client.name());
    }
    // The object is registered on its own thread, where it answers.
    bool exportExtension() {
        bool done = false;
        QMetaObject::invokeMethod(
            &extension,
            [&] {
                done = shell.registerObject(GnomeShellWindows::kPath, &extension,
                                            QDBusConnection::ExportScriptableSlots |
                                                QDBusConnection::ExportScriptableProperties);
            },
            Qt::BlockingQueuedConnection);
        return done;
    }
    void unexportExtension() {
        QMetaObject::invokeMethod(
            &extension, [&] { shell.unregisterObject(GnomeShellWindows::kPath); }, Qt::BlockingQueuedConnection);
    }
    // The owner of org.gnome.Shell is this test's process: trusted only when the test says so.
    static bool thisProcess(ProcessID pid) { return pid == ::getpid(); }

    static inline int serial = 0;
    PrivateBus bus;
    QThread answering;
    FakeExtension extension;
    QDBusConnection shell{QString()};
    QDBusConnection client{QString()};
    Lines log;
};

std::vector<WindowID> ids(const GnomeWindowList& list) {
    std::vector<WindowID> out;
    for (const GnomeWindow& w : list.frontToBack()) out.push_back(w.id);
    return out;
}

TEST_F(GnomeShellWindowsTest, ReadsTheExtensionsWindowsAndFollowsItsSignal) {
    GnomeShellWindows windows(log, client, thisProcess);
    ASSERT_EQ(windows.state(), GnomeShellWindows::State::Ready);
    EXPECT_EQ(ids(windows.windows()), (std::vector<WindowID>{12, 11}));
    const GnomeWindow& front = windows.windows().frontToBack().front();
    EXPECT_EQ(front.title, "Front");
    EXPECT_EQ(front.pid, 4243);
    EXPECT_EQ(front.appId, "org.example.App");
    EXPECT_EQ(front.frame, Rect(100, 50, 400, 300));
    EXPECT_EQ(front.buffer, Rect(74, 27, 452, 350));
    EXPECT_TRUE(front.focused);
    EXPECT_FALSE(front.x11);

    int told = 0;
    const auto token = windows.observe([&] { ++told; });
    // A number that is no 32-bit window number is left out.
    emitWindows(shell, {describe(13, 4244, 0, true, "New"), describe(qulonglong(1) << 40, 1, 1, false, "Far")});
    ASSERT_TRUE(waitFor([&] { return told == 1; }));
    EXPECT_EQ(ids(windows.windows()), (std::vector<WindowID>{13}));

    EXPECT_TRUE(windows.activate(13));
    EXPECT_EQ(extension.activated(), (std::vector<qulonglong>{13}));
    windows.unobserve(token);
}

TEST_F(GnomeShellWindowsTest, BelievesOnlyTheShellsOwnConnection) {
    // The owner of org.gnome.Shell is this test, not GNOME Shell: nothing it says is taken.
    GnomeShellWindows refused(log, client);
    EXPECT_EQ(refused.state(), GnomeShellWindows::State::NotTheShell);
    EXPECT_TRUE(refused.windows().frontToBack().empty());
    EXPECT_FALSE(refused.activate(12));
    EXPECT_TRUE(extension.activated().empty());

    // Trusted, it drops the same signal from another connection of the bus.
    GnomeShellWindows windows(log, client, thisProcess);
    ASSERT_EQ(windows.state(), GnomeShellWindows::State::Ready);
    int told = 0;
    const auto token = windows.observe([&] { ++told; });
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger-%1").arg(serial));
    emitWindows(stranger, {describe(66, 6666, 0, true, "Forged")});
    emitWindows(shell, {describe(12, 4243, 0, true, "Front")});
    ASSERT_TRUE(waitFor([&] { return told >= 1; }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ids(windows.windows()), (std::vector<WindowID>{12}));
    windows.unobserve(token);
    QDBusConnection::disconnectFromBus(stranger.name());
}

TEST_F(GnomeShellWindowsTest, SaysWhatIsMissingAndEmptiesTheListWhenTheShellGoes) {
    extension.versionTold = GnomeShellWindows::kVersion + 1;
    EXPECT_EQ(GnomeShellWindows(log, client, thisProcess).state(), GnomeShellWindows::State::OtherVersion);
    unexportExtension();
    EXPECT_EQ(GnomeShellWindows(log, client, thisProcess).state(), GnomeShellWindows::State::NoExtension);

    extension.versionTold = GnomeShellWindows::kVersion;
    ASSERT_TRUE(exportExtension());
    GnomeShellWindows windows(log, client, thisProcess);
    ASSERT_EQ(windows.state(), GnomeShellWindows::State::Ready);
    int told = 0;
    const auto token = windows.observe([&] { ++told; });
    shell.unregisterService(GnomeShellWindows::kShellName);
    ASSERT_TRUE(waitFor([&] { return told == 1; }));
    EXPECT_EQ(windows.state(), GnomeShellWindows::State::NoShell);
    EXPECT_TRUE(windows.windows().frontToBack().empty());
    EXPECT_FALSE(windows.activate(12));
    // The shell back: read again from its new owner.
    ASSERT_TRUE(shell.registerService(GnomeShellWindows::kShellName));
    ASSERT_TRUE(waitFor([&] { return windows.state() == GnomeShellWindows::State::Ready; }));
    EXPECT_EQ(ids(windows.windows()), (std::vector<WindowID>{12, 11}));
    windows.unobserve(token);
    EXPECT_FALSE(log.lines.empty());
}

TEST(GnomeShellProcess, OnlyAGnomeShellExecutableOfOurUserIsTheShell) {
    EXPECT_FALSE(GnomeShellWindows::isShellProcess(::getpid()));  // this test
    EXPECT_FALSE(GnomeShellWindows::isShellProcess(0));
    EXPECT_FALSE(GnomeShellWindows::isShellProcess(-1));
}

}  // namespace
}  // namespace loftwing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
