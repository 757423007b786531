// The single-instance channel without a display: the private folder, the
// lock that elects one running program among programs started together, the
// takeover of a crashed program's socket, the line protocol and the refusal
// of a peer of another user.
#include "../unit/ScopedLanguage.h"
#include "../unit/TempDir.h"
#include "XvfbSession.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/linux/loop/ReadableWatch.h"
#include "backends/linux/session/InstanceServer.h"
#include "backends/sim/SimEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace loftwing {
namespace {

using desktop::XvfbSession;

int gArgc = 1;
char gArg0[] = "desktop_tests";
char* gArgv[] = {gArg0, nullptr};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    // The loop and the readable watch a server runs on, made once the
    // case's QCoreApplication is.
    struct Serving {
        QtMainLoop loop;
        ReadableWatch watch{loop};
    };
    test::TempDir runtime;
    SimEnvironment sim{runtime.path() + "/home"};
    void SetUp() override { sim.defaults.setBool("debugLogging", true); }

    InstanceChannel::Location locate(const std::string& display = ":5") {
        std::string problem;
        auto where = InstanceChannel::locate(runtime.path(), display, problem);
        EXPECT_TRUE(where) << problem;
        return where.value_or(InstanceChannel::Location{});
    }
    // Sends a request from another thread while this one runs the server's loop.
    std::optional<std::string> ask(const std::string& socketPath, const std::string& line, std::string& problem) {
        auto answer = std::async(std::launch::async,
                                 [&] { return InstanceChannel::request(socketPath, line, 20, problem); });
        XvfbSession::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               30, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
        return answer.get();
    }
    std::vector<std::string> log() { return sim.logMessages(); }
};

TEST_F(InstanceChannelTest, TheFolderIsPrivateToItsUser) {
    const std::string folder = runtime.path() + "/loftwing";
    std::string problem;
    // Made when missing, 0700, one socket and lock per display.
    auto where = InstanceChannel::locate(runtime.path(), ":5.1", problem);
    ASSERT_TRUE(where) << problem;
    EXPECT_EQ(modeOf(folder), 0700u | 0u);
    EXPECT_EQ(where->socketPath, folder + "/instance-5.socket");
    EXPECT_EQ(where->lockPath, folder + "/instance-5.lock");
    EXPECT_EQ(InstanceChannel::displayKey(":5"), "5");
    EXPECT_EQ(InstanceChannel::displayKey("host/x:12.0"), "host_x_12");

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string runtimeFolder;
        const char* says;
    };
    const std::string other = runtime.path() + "/elsewhere";
    const Case cases[] = {
        {"open to others", [&] { ::chmod(folder.c_str(), 0755); }, runtime.path(), "is open to other users"},
        {"a symbolic link",
         [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory(other);
             ::chmod(other.c_str(), 0700);
             std::filesystem::create_directory_symlink(other, folder);
         },
         runtime.path(), "is not a folder"},
        {"no runtime folder", [] {}, "", "XDG_RUNTIME_DIR is unset"},
        {"a path too long for a socket", [] {}, runtime.path() + "/" + std::string(120, 'x'), "is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        problem.clear();
        EXPECT_FALSE(InstanceChannel::locate(c.runtimeFolder, ":5", problem));
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

TEST_F(InstanceChannelTest, TheRunningProgramAnswersOneLinePerRequest) {
    QCoreApplication app(gArgc, gArgv);
    const auto where = locate();
    std::string problem;
    auto channel = InstanceChannel::claim(where, problem);
    ASSERT_TRUE(channel) << problem;
    EXPECT_EQ(modeOf(where.socketPath) & 0777, 0600u);
    // The lock is held: another claim finds the running program.
    EXPECT_FALSE(InstanceChannel::claim(where, problem));
    EXPECT_EQ(problem, "");

    Serving serving;
    auto server = std::make_unique<InstanceServer>(std::move(channel), sim.log, serving.watch);
    std::vector<std::string> heard;
    server->on("reopen", [&](const std::string& arguments) {
        heard.push_back("reopen[" + arguments + "]");
        return std::string("ok");
    });
    server->on("echo", [&](const std::string& arguments) { return arguments; });
    EXPECT_EQ(ask(where.socketPath, "reopen", problem), "ok") << problem;
    EXPECT_EQ(ask(where.socketPath, "echo two words", problem), "two words") << problem;
    // An unknown request is refused in the user's language.
    for (const auto& [language, refusal] : std::vector<std::pair<std::string, std::string>>{
             {"en", "error: unknown request \"--toggle\""},
             {"it", "error: richiesta sconosciuta \u00ab--toggle\u00bb"},
         }) {
        const ScopedLanguage inLanguage(language);
        EXPECT_EQ(ask(where.socketPath, "--toggle", problem), refusal) << language << " " << problem;
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"reopen[]"}));
    const auto lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "instance channel: request \"reopen\""), lines.end());

    // Gone with its server: the socket is removed and the lock let go.
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(where.socketPath));
    EXPECT_TRUE(InstanceChannel::claim(where, problem)) << problem;
}

TEST_F(InstanceChannelTest, ProgramsStartedTogetherElectOne) {
    const auto where = locate();
    constexpr int kPrograms = 8;
    int go[2], hold[2], results[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kPrograms; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            ::close(hold[1]);
            char byte;
            (void)::read(go[0], &byte, 1);  // all start at once
            std::string problem;
            auto channel = InstanceChannel::claim(where, problem);
            const char result = channel ? 'W' : (problem.empty() ? 'L' : 'E');
            (void)::write(results[1], &result, 1);
            (void)::read(hold[0], &byte, 1);  // hold the lock until the parent has counted
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(hold[0]);
    ::close(results[1]);
    const char start[kPrograms] = {};
    ASSERT_EQ(::write(go[1], start, kPrograms), kPrograms);
    std::string outcome;
    for (char c; outcome.size() < kPrograms && ::read(results[0], &c, 1) == 1;) outcome += c;
    ::close(go[1]);
    ::close(hold[1]);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    ::close(results[0]);
    std::sort(outcome.begin(), outcome.end());
    EXPECT_EQ(outcome, std::string(kPrograms - 1, 'L') + "W");
}

TEST_F(InstanceChannelTest, ACrashedProgramsSocketIsTakenOver) {
    const auto where = locate();
    const pid_t crashed = ::fork();
    ASSERT_GE(crashed, 0);
    if (crashed == 0) {
        std::string problem;
        auto channel = InstanceChannel::claim(where, problem);
        // Dies without cleaning up: the socket file stays, the lock goes with the process.
        ::_exit(channel ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(where.socketPath));
    std::string problem;
    // Nobody listens there any more.
    EXPECT_FALSE(InstanceChannel::request(where.socketPath, "reopen", 0, problem));

    QCoreApplication app(gArgc, gArgv);
    auto channel = InstanceChannel::claim(where, problem);
    ASSERT_TRUE(channel) << problem;
    Serving serving;
    InstanceServer server(std::move(channel), sim.log, serving.watch);
    server.on("reopen", [](const std::string&) { return std::string("ok"); });
    EXPECT_EQ(ask(where.socketPath, "reopen", problem), "ok") << problem;
}

TEST_F(InstanceChannelTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    QCoreApplication app(gArgc, gArgv);
    const auto where = locate();
    std::string problem;
    auto channel = InstanceChannel::claim(where, problem);
    ASSERT_TRUE(channel) << problem;
    // Opened on purpose, so that the other user's process reaches the socket
    // and only the credentials check stands in its way.
    ::chmod(runtime.path().c_str(), 0711);
    ::chmod((runtime.path() + "/loftwing").c_str(), 0711);
    ::chmod(where.socketPath.c_str(), 0777);
    Serving serving;
    InstanceServer server(std::move(channel), sim.log, serving.watch);
    int calls = 0;
    server.on("reopen", [&](const std::string&) { return ++calls, std::string("ok"); });

    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        // A raw request: the server closes the connection without an answer.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, where.socketPath.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        (void)::send(fd, "reopen\n", 7, MSG_NOSIGNAL);
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) ::_exit(12);
        // The client's own check: the server runs as another user than this one.
        std::string why;
        if (InstanceChannel::request(where.socketPath, "reopen", 5, why)) ::_exit(13);
        ::_exit(why.find("another user") != std::string::npos ? 0 : 14);
    }
    int status = -1;
    XvfbSession::waitUntil([&] { return ::waitpid(other, &status, WNOHANG) == other; }, 30,
                           [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls, 0);
    const auto lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "instance channel: refused a process of user 65534"), lines.end());
}

}  // namespace
}  // namespace loftwing
