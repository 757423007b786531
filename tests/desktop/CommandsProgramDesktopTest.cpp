// The program's commands (loftwing --toggle, --list, --unpin-all, --quit ...)
// against the real program on its own display: what each does, what a user
// sees without a running program, and a channel that other processes misuse
// (another user, a malformed or oversized request, a client that says
// nothing) leaving the program working. Also the Wayland cases.
#include "DesktopTest.h"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace loftwing::desktop {
namespace {

// A raw connection to the channel's socket, as any process could make it.
struct RawPeer {
    int fd = -1;
    explicit RawPeer(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawPeer() {
        if (fd >= 0) ::close(fd);
    }
    bool send(const std::string& bytes) const {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // True when the server closed the connection without a byte of answer.
    bool closedWithoutAnswer(double seconds) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
        char c;
        return ::recv(fd, &c, 1, 0) <= 0;
    }
};

// A stand-in for the running program on the channel's socket: answers each
// connection's request line with the next of its answers, as a faulty or
// hostile program could. Runs on a thread of its own until it goes.
class FakeInstanceServer {
public:
    FakeInstanceServer(const std::string& path, std::vector<std::string> answers) : answers_(std::move(answers)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ::chmod(std::filesystem::path(path).parent_path().c_str(), 0700);
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        path_ = path;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeInstanceServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool listening() const { return listen_ >= 0; }
    // The request lines it was sent, in order.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }

private:
    void serve() {
        for (const std::string& answer : answers_) {
            int fd = -1;
            while (fd < 0 && !stop_) {
                pollfd p{listen_, POLLIN, 0};
                if (::poll(&p, 1, 100) > 0) fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            }
            if (fd < 0) return;
            std::string line;
            char c;
            while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                requests_.push_back(line);
            }
            const std::string out = answer + "\n";
            (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    std::vector<std::string> answers_;
    std::string path_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

class CommandsProgramTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    struct Ran {
        std::optional<int> status;
        std::string output;  // stdout and stderr
    };
    // Runs loftwing with these arguments to its end.
    Ran run(const std::vector<std::string>& arguments, const std::string& name,
            const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv = {LOFTWING_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = session->launch(argv, name, environment);
        Ran r;
        if (pid > 0) r.status = session->waitForExit(pid, 30);
        r.output = readFile(dir + "/" + name + ".log");
        return r;
    }
    pid_t startProgram(const std::vector<std::string>& environment = {}) {
        const pid_t pid = session->launch({LOFTWING_PROGRAM}, "loftwing", environment);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(waitForLogMessage("Launched successfully", 30)) << output();
        return pid;
    }
    std::string output() { return readFile(dir + "/loftwing.log"); }
    std::string socketPath() { return dir + "/runtime/loftwing/instance-" + session->display().substr(1) + ".socket"; }
    bool logged(const std::string& prefix) {
        return waitFor([&] {
            const auto lines = logMessages();
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        });
    }
    // The program's window at the middle of a client: a copy over it.
    bool copyShownOver(const Client& c, pid_t program) {
        const auto r = session->clientRect(c.window);
        if (!r) return false;
        const xcb_window_t top = session->topLevelAt(r->x + r->width / 2, r->y + r->height / 2);
        return top != session->topLevelOf(c.window) && session->windowPid(top) == static_cast<std::uint32_t>(program);
    }
    // The program still answers: --list runs to status 0.
    bool stillAnswers(const std::string& name) { return exitedWith(run({"--list"}, name).status, 0); }
};

TEST_F(CommandsProgramTest, CommandsPinListUnpinAndQuitTheRunningProgram) {
    const Client term = startXterm("Appunti");
    const Client other = startXterm("Notes", "40x10+800+100");
    ASSERT_TRUE(focus(term.window));
    const pid_t program = startProgram();

    const Ran toggle = run({"--toggle"}, "toggle");
    EXPECT_TRUE(exitedWith(toggle.status, 0)) << toggle.output;
    EXPECT_EQ(toggle.output, "Fissata \u00abAppunti\u00bb\n");
    EXPECT_TRUE(waitForLogMessage("togglePin: Pinned 'Appunti' (wid=" + std::to_string(term.window) + ")", 30));

    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", term.window);
    const Ran list = run({"--list"}, "list");
    EXPECT_TRUE(exitedWith(list.status, 0)) << list.output;
    EXPECT_EQ(list.output, std::string(id) + "\tXTerm\tAppunti\n");
    const Ran json = run({"--list", "--json"}, "list-json");
    EXPECT_TRUE(exitedWith(json.status, 0)) << json.output;
    const nlohmann::json entries = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_TRUE(entries.is_array()) << json.output;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["window"], term.window);
    EXPECT_EQ(entries[0]["pid"], term.pid);
    EXPECT_EQ(entries[0]["owner"], "XTerm");
    EXPECT_EQ(entries[0]["title"], "Appunti");

    ASSERT_TRUE(focus(other.window));
    EXPECT_TRUE(waitFor([&] { return copyShownOver(term, program); }));
    const Ran unpin = run({"--unpin-all"}, "unpin-all");
    EXPECT_TRUE(exitedWith(unpin.status, 0)) << unpin.output;
    EXPECT_TRUE(waitFor([&] { return !copyShownOver(term, program); }));
    EXPECT_EQ(run({"--list"}, "list-empty").output, "");

    // Pinned again, then quit: the copy goes and the program exits 0.
    ASSERT_TRUE(focus(term.window));
    EXPECT_TRUE(exitedWith(run({"--toggle"}, "toggle-again").status, 0));
    ASSERT_TRUE(focus(other.window));
    EXPECT_TRUE(waitFor([&] { return copyShownOver(term, program); }));
    const Ran quit = run({"--quit"}, "quit");
    EXPECT_TRUE(exitedWith(quit.status, 0)) << quit.output;
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
    EXPECT_FALSE(copyShownOver(term, program));
    EXPECT_EQ(output(), "");
}

TEST_F(CommandsProgramTest, AWindowPinnedAndUnpinnedManyTimesLeavesNoCopyAndTheProgramEndsCleanly) {
    // A client that draws all the time, so that the copy hands out frames
    // (batches of the main loop) while the commands come in on the
    // channel's thread; the sanitizer builds run this case (ctest -L
    // sanitize) and a report of theirs lands in the program's output.
    const Client ticker = startClient({"xterm", "-T", "Ticker", "-geometry", "60x12+100+100", "-e", "/bin/sh", "-c",
                                       "while :; do date +%s.%N; sleep 0.1; done"},
                                      "xterm-Ticker");
    const Client cover = startXterm("Cover", "60x12+300+150");
    ASSERT_NE(ticker.window, 0u);
    ASSERT_NE(cover.window, 0u);
    const pid_t program = startProgram();
    const std::string pinned = "togglePin: Pinned 'Ticker' (wid=" + std::to_string(ticker.window) + ")";
    const std::string unpinned = "togglePin: Unpinned 'Ticker' (wid=" + std::to_string(ticker.window) + ")";
    const auto count = [&](const std::string& line) {
        const auto lines = logMessages();
        return std::count(lines.begin(), lines.end(), line);
    };
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string n = std::to_string(round);
        ASSERT_TRUE(focus(ticker.window));
        const Ran pin = run({"--toggle"}, "pin-" + n);
        ASSERT_TRUE(exitedWith(pin.status, 0)) << pin.output;
        ASSERT_TRUE(waitFor([&] { return count(pinned) == round + 1; }));
        ASSERT_TRUE(focus(cover.window));
        ASSERT_TRUE(waitFor([&] { return copyShownOver(ticker, program); }));
        // Unpinned one way or the other: the shortcut's toggle on the
        // window itself, or every copy at once while it is shown.
        if (round % 2 == 0) {
            // Its copy lies over it, taking the clicks: activated as a pager does it.
            session->requestActivate(ticker.window);
            ASSERT_TRUE(
                waitFor([&] { return session->activeWindow() == ticker.window && session->isRaised(ticker.window); }));
            const Ran unpin = run({"--toggle"}, "unpin-" + n);
            ASSERT_TRUE(exitedWith(unpin.status, 0)) << unpin.output;
            ASSERT_TRUE(waitFor([&] { return count(unpinned) == round / 2 + 1; }));
            ASSERT_TRUE(focus(cover.window));
        } else {
            const Ran unpin = run({"--unpin-all"}, "unpin-all-" + n);
            ASSERT_TRUE(exitedWith(unpin.status, 0)) << unpin.output;
        }
        ASSERT_TRUE(waitFor([&] { return !copyShownOver(ticker, program); }));
        const Ran list = run({"--list"}, "list-" + n);
        ASSERT_TRUE(exitedWith(list.status, 0)) << list.output;
        ASSERT_EQ(list.output, "");
    }
    const Ran quit = run({"--quit"}, "quit");
    EXPECT_TRUE(exitedWith(quit.status, 0)) << quit.output;
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 60), 0)) << output();
    EXPECT_EQ(output(), "");
}

TEST_F(CommandsProgramTest, PinUnpinAndToggleSayWhatTheyDidAndStatus7WithoutAWindow) {
    const Client term = startXterm("Appunti");
    const Client other = startXterm("Notes", "40x10+800+100");
    const pid_t program = startProgram();
    struct Step {
        xcb_window_t front;  // 0: the program's own settings window in front
        std::string option;
        int status;
        std::string says;
    };
    const std::vector<Step> steps = {
        {term.window, "--unpin", 7, "Nessuna finestra fissata in primo piano\n"},
        {term.window, "--pin", 0, "Fissata \u00abAppunti\u00bb\n"},
        // One window pinned and another in front: --pin pins this one too ...
        {other.window, "--pin", 0, "Fissata \u00abNotes\u00bb\n"},
        {other.window, "--unpin", 0, "Sbloccata \u00abNotes\u00bb\n"},
        // ... where --toggle, as the shortcut, unpins the one pinned window.
        {other.window, "--toggle", 0, "Sbloccata \u00abAppunti\u00bb\n"},
        {other.window, "--toggle", 0, "Fissata \u00abNotes\u00bb\n"},
        {other.window, "--toggle", 0, "Sbloccata \u00abNotes\u00bb\n"},
        {0, "--toggle", 7, "Nessuna finestra da fissare\n"},
        {0, "--pin", 7, "Nessuna finestra da fissare\n"},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(n) + ": " + step.option);
        if (step.front) {
            ASSERT_TRUE(focus(step.front));
        } else {
            ASSERT_TRUE(exitedWith(run({"--settings"}, "settings").status, 0));
            ASSERT_TRUE(waitFor([&] { return session->windowPid(session->activeWindow()) == std::uint32_t(program); }));
        }
        const Ran r = run({step.option}, "step-" + std::to_string(n++));
        EXPECT_TRUE(exitedWith(r.status, step.status)) << r.output;
        EXPECT_EQ(r.output, step.says);
    }
    EXPECT_EQ(run({"--list"}, "list").output, "");
    EXPECT_TRUE(exitedWith(run({"--quit"}, "quit").status, 0));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
}

// The messages these tests read are the English ones: the program runs under
// an English locale, whatever the test's own environment says.
std::vector<std::string> inEnglish(std::vector<std::string> environment) {
    environment.insert(environment.begin(), {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"});
    return environment;
}

TEST_F(CommandsProgramTest, AMalformedAnswerIsStatus5AndOneSentenceNeverACrash) {
    const std::string good = R"({"window":7,"pid":1,"owner":"o","title":"t"})";
    struct Case {
        std::vector<std::string> arguments;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {{"--list"}, "ok [1]"},
        {{"--list"}, R"(ok [{"window":"x"}])"},
        {{"--list", "--json"}, R"(ok [{"window":"x"}])"},
        {{"--list"}, R"(ok [{"window":1e20,"pid":1,"owner":"o","title":"t"}])"},
        {{"--list"}, R"(ok [{"window":7,"pid":1,"owner":"o","title":7}])"},
        {{"--list"}, R"(ok [{"window":7,"pid":[],"owner":"o","title":"t"}])"},
        {{"--list"}, "ok [" + good + ",null]"},
        {{"--list"}, "ok {\"window\":7}"},
        {{"--list"}, "ok [\"\xff\xfe\"]"},
        {{"--list"}, "ok"},
        {{"--list"}, "ok [" + good},
        {{"--toggle"}, "ok"},
        {{"--toggle"}, R"(ok {"done":"pinned","name":3})"},
        {{"--pin"}, "ok [1]"},
        {{"--unpin-all"}, "ok []"},
        {{"--quit"}, "yes"},
    };
    std::vector<std::string> answers;
    answers.reserve(cases.size());
    for (const Case& c : cases) answers.push_back(c.answer);
    FakeInstanceServer fake(socketPath(), answers);
    ASSERT_TRUE(fake.listening());
    int n = 0;
    for (const Case& c : cases) {
        const Ran r = run(c.arguments, "malformed-" + std::to_string(n++), inEnglish({}));
        EXPECT_TRUE(exitedWith(r.status, 5)) << c.answer << ": " << (r.status ? *r.status : -1) << " " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_TRUE(r.output.starts_with("loftwing: the running loftwing gave a malformed answer to " + c.arguments[0]))
            << r.output;
    }
    EXPECT_EQ(fake.requests().size(), cases.size());
}

TEST_F(CommandsProgramTest, ListedTitlesCannotDriveTheTerminal) {
    // A title that would clear the screen (CSI, U+009B, and ESC) and break the line.
    const std::string title = "\xc2\x9b"
                              "2J\x1b[31mred\r\nnext";
    const nlohmann::json entries = {{{"window", 0x1400003}, {"pid", 9}, {"owner", "xterm"}, {"title", title}}};
    const std::string answer = "ok " + entries.dump();
    FakeInstanceServer fake(socketPath(), {answer, answer});
    ASSERT_TRUE(fake.listening());
    const Ran list = run({"--list"}, "list");
    EXPECT_TRUE(exitedWith(list.status, 0)) << list.output;
    EXPECT_EQ(list.output, "0x01400003\txterm\t\\u009b2J\\x1b[31mred\\r\\nnext\n");
    const Ran json = run({"--list", "--json"}, "list-json");
    EXPECT_TRUE(exitedWith(json.status, 0)) << json.output;
    EXPECT_EQ(json.output.find("\xc2\x9b"), std::string::npos) << json.output;
    EXPECT_EQ(json.output.find('\x1b'), std::string::npos) << json.output;
    EXPECT_EQ(nlohmann::json::parse(json.output, nullptr, false), entries) << json.output;
}

TEST_F(CommandsProgramTest, SettingsAndAboutOpenTheirWindows) {
    const pid_t program = startProgram();
    for (const std::string command : {"--settings", "--about"}) {
        const Ran r = run({command}, command.substr(2));
        EXPECT_TRUE(exitedWith(r.status, 0)) << command << ": " << r.output;
    }
    // Both are windows of the program, managed by the window manager.
    for (const std::string title : {"Impostazioni", "Informazioni su Loftwing"}) {
        EXPECT_TRUE(waitFor([&] {
            for (xcb_window_t w : session->clientListStacking())
                if (session->windowName(w).find(title) != std::string::npos && session->isViewable(w) &&
                    session->windowPid(w) == static_cast<std::uint32_t>(program))
                    return true;
            return false;
        })) << title;
    }
    saveScreenshot("commands-settings-about");
    EXPECT_TRUE(exitedWith(run({"--quit"}, "quit").status, 0));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
}

TEST_F(CommandsProgramTest, WithoutARunningProgramEachCommandSaysSoInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string says;
    };
    std::vector<Case> cases;
    for (const std::string command :
         {"--toggle", "--pin", "--unpin", "--unpin-all", "--list", "--settings", "--about", "--quit"})
        cases.push_back({{command}, {}, "no loftwing runs on display " + session->display() + " to take " + command});
    cases.push_back({{"--list", "--json"}, {}, "to take --list"});
    cases.push_back({{"--toggle"}, {"DISPLAY="}, "DISPLAY is unset"});
    int n = 0;
    for (const Case& c : cases) {
        const Ran r = run(c.arguments, "alone-" + std::to_string(n++), inEnglish(c.environment));
        ASSERT_TRUE(r.status) << c.arguments[0];
        EXPECT_TRUE(WIFEXITED(*r.status) && WEXITSTATUS(*r.status) != 0) << c.arguments[0];
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_TRUE(r.output.starts_with("loftwing: ")) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    // No program was started by any of them.
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
}

TEST_F(CommandsProgramTest, MisusedChannelLeavesTheProgramWorking) {
    const pid_t program = startProgram();
    {
        // Says nothing while other commands come and go.
        RawPeer silent(socketPath());
        ASSERT_GE(silent.fd, 0);
        EXPECT_TRUE(stillAnswers("while-silent"));
        EXPECT_TRUE(silent.closedWithoutAnswer(60));
        EXPECT_TRUE(logged("instance channel: closed a connection that sent no request within 5 s"));
    }
    {
        RawPeer malformed(socketPath());
        ASSERT_TRUE(malformed.send(std::string("to\0ggle\x01\n", 9)));
        EXPECT_TRUE(malformed.closedWithoutAnswer(30));
        EXPECT_TRUE(logged("instance channel: dropped a malformed request of 8 bytes"));
    }
    {
        RawPeer oversized(socketPath());
        EXPECT_TRUE(oversized.send(std::string(6000, 'x')));
        EXPECT_TRUE(oversized.closedWithoutAnswer(30));
        EXPECT_TRUE(logged("instance channel: dropped a request longer than 4096 bytes"));
    }
    EXPECT_TRUE(stillAnswers("after-misuse"));
    EXPECT_FALSE(session->waitForExit(program, 0));
    session->signal(program, SIGTERM);
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
    EXPECT_EQ(output(), "");
}

TEST_F(CommandsProgramTest, ACommandFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    const pid_t program = startProgram();
    // Opened on purpose while the other process connects, so that only the
    // credentials check stands in its way.
    const std::vector<std::string> folders = {dir, dir + "/runtime", dir + "/runtime/loftwing"};
    for (const std::string& f : folders) ::chmod(f.c_str(), 0711);
    ::chmod(socketPath().c_str(), 0777);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        RawPeer peer(socketPath());
        if (peer.fd < 0) ::_exit(11);
        // The server may close the connection before the request is written
        // (it checks the peer as it accepts): a send that fails is refused too.
        (void)peer.send("quit\n");
        ::_exit(peer.closedWithoutAnswer(30) ? 0 : 13);
    }
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return ::waitpid(other, &status, WNOHANG) == other; }));
    // Private again: a client refuses a channel folder open to others.
    for (const std::string& f : folders) ::chmod(f.c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(logged("instance channel: refused a process of user 65534"));
    // The quit was not carried out.
    EXPECT_TRUE(stillAnswers("after-refusal"));
    EXPECT_FALSE(session->waitForExit(program, 0));
    EXPECT_TRUE(exitedWith(run({"--quit"}, "quit").status, 0));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
}

TEST_F(CommandsProgramTest, AWaylandSessionWithoutAnXDisplayNeedsX11) {
    for (const std::string display : {"DISPLAY=", "DISPLAY=:999"}) {
        const Ran r = run({}, "wayland-only", inEnglish({"WAYLAND_DISPLAY=wayland-0", display}));
        EXPECT_TRUE(exitedWith(r.status, 3)) << display << ": " << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_NE(r.output.find("Loftwing needs an X11 session (or XWayland"), std::string::npos) << r.output;
    }
}

TEST_F(CommandsProgramTest, OnXWaylandItRunsAndSaysOnceThatOnlyX11ApplicationsCanBePinned) {
    const pid_t program = startProgram({"WAYLAND_DISPLAY=wayland-0"});
    const std::string said = "Wayland session: running on XWayland (DISPLAY=" + session->display() +
                             "); only X11 applications can be pinned";
    EXPECT_TRUE(waitForLogMessage(said, 30));
    EXPECT_TRUE(exitedWith(run({"--quit"}, "quit").status, 0));
    EXPECT_TRUE(exitedWith(session->waitForExit(program, 30), 0)) << output();
    const auto lines = logMessages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1);
    EXPECT_EQ(output(), "");
}

}  // namespace
}  // namespace loftwing::desktop
