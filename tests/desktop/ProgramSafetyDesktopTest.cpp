// The loftwing program with what a user's machine may hold: preferences files
// that cannot be used, a display that goes away.
#include "../unit/OddFiles.h"
#include "../unit/TempDir.h"
#include "DesktopTest.h"
#include "backends/x11/connection/XReply.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace loftwing::desktop {
namespace {

using test::readFile;

// The processes whose parent is this one, by pid, with their names as /proc gives them ("(Xvfb)").
std::map<pid_t, std::string> childrenOf(pid_t parent) {
    std::map<pid_t, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::istringstream stat(readFile(entry.path().string() + "/stat"));
        std::string id, name, state, parentId;
        stat >> id >> name >> state >> parentId;
        if (parentId == std::to_string(parent)) found.emplace(static_cast<pid_t>(std::stol(id)), name);
    }
    return found;
}

class ProgramSafetyTest : public DesktopTest {
protected:
    bool wantsEnvironment() const override { return false; }

    std::string preferences() const { return dir + "/config/loftwing/defaults.json"; }
    std::string output() const { return readFile(dir + "/loftwing.log"); }
    static bool exitedWith(const std::optional<int>& status, int code) {
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
    }

    // The program's floating copy: a window of its process named "Loftwing"
    // (viewable or not: the copy steps behind while its window is in front).
    bool showsACopy(pid_t pid) {
        xcb_connection_t* c = session->connection();
        XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, session->root()), nullptr));
        if (!tree) return false;
        bool found = false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !found; ++i)
            found = session->windowPid(children[i]) == static_cast<std::uint32_t>(pid) &&
                    session->windowName(children[i]) == "Loftwing";
        return found;
    }
    // Presses the pin shortcut until the program, not the focused window, takes it.
    bool pressShortcutUntilACopyShows(pid_t pid, const std::string& target) {
        auto pressesOfP = [&] {
            const std::string log = readFile(fixtureLog(target));
            std::size_t n = 0;
            for (auto at = log.find("key-press keycode=33 "); at != std::string::npos;
                 at = log.find("key-press keycode=33 ", at + 1))
                ++n;
            return n;
        };
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::size_t before = pressesOfP();
            const pid_t xdotool = session->launch({"xdotool", "key", "ctrl+super+p"}, "xdotool");
            if (xdotool < 0 || !session->waitForExit(xdotool, 10)) return false;
            if (waitFor([&] { return showsACopy(pid) || pressesOfP() > before; }, 10) && showsACopy(pid)) return true;
            // Otherwise the key reached the window: the program had not grabbed it yet.
        }
        return false;
    }
};

TEST_F(ProgramSafetyTest, WithEachBadPreferencesFileItStartsAnswersTheShortcutAndEndsOnSigterm) {
    const Client target = startFixture("Pin target");
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(focus(target.window));

    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* says;
    } cases[] = {
        {"40 000 levels of nesting", [](const std::string& p) { std::ofstream(p) << test::deeplyNestedJson(40000); },
         "nested deeper than 64 levels"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "is a directory"},
        {"a socket", [](const std::string& p) { ASSERT_TRUE(test::bindSocketAt(p)); }, "is a socket"},
        {"200 MB",
         [](const std::string& p) {
             std::ofstream{p};
             ASSERT_EQ(truncate(p.c_str(), 200 << 20), 0);  // sparse: large to read, cheap to make
         },
         "is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(preferences());
        std::filesystem::remove(dir + "/loftwing.log");
        c.make(preferences());
        const pid_t pid = session->launch({LOFTWING_PROGRAM}, "loftwing");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(pressShortcutUntilACopyShows(pid, "Pin target")) << output();
        session->signal(pid, SIGTERM);
        const auto status = session->waitForExit(pid, 10);
        if (!status) session->end(pid);
        EXPECT_TRUE(exitedWith(status, 0)) << output();
        EXPECT_NE(output().find(c.says), std::string::npos) << output();
    }

    // Hand edits read while it runs: a FIFO in the file's place, and a large
    // edit that takes a while to parse.
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* says;
    } edits[] = {
        {"a FIFO while it runs", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
        {"900 KB of JSON while it runs",
         [](const std::string& p) {
             std::ofstream out(p);
             out << R"({"debugLogging": true)";
             for (int i = 0; i < 60000; ++i) out << ",\n  \"k" << i << "\": " << i;
             out << "}";
         },
         nullptr},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        std::filesystem::remove_all(preferences());
        std::filesystem::remove(dir + "/loftwing.log");
        std::ofstream(preferences()) << R"({"debugLogging": true})";
        const pid_t pid = session->launch({LOFTWING_PROGRAM}, "loftwing");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << output();
        std::filesystem::remove(preferences());
        e.make(preferences());
        EXPECT_TRUE(pressShortcutUntilACopyShows(pid, "Pin target")) << output();
        session->signal(pid, SIGTERM);
        const auto status = session->waitForExit(pid, 10);
        if (!status) session->end(pid);
        EXPECT_TRUE(exitedWith(status, 0)) << output();
        if (e.says) {
            EXPECT_NE(output().find(e.says), std::string::npos) << output();
        }
    }
}

TEST_F(ProgramSafetyTest, WithoutASessionBusOrRuntimeFolderItStartsNothingAndMakesNothingInTmp) {
    // Processes that leave their parent (a bus daemon forks twice) come to
    // this test process instead of init, so that none can hide.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    auto children = [] {
        std::set<pid_t> found;
        for (const auto& [id, name] : childrenOf(getpid())) found.insert(id);
        return found;
    };
    const std::set<pid_t> before = children();
    // Qt's fallback for a missing runtime folder is $TMPDIR/runtime-<user>.
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    const pid_t pid = session->launch({LOFTWING_PROGRAM}, "loftwing",
                                      {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "TMPDIR=" + tmp});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << output();

    std::set<pid_t> started = children();
    // What was started (by a program with the fault) goes with the test.
    struct EndStarted {
        std::set<pid_t>& started;
        ~EndStarted() {
            for (pid_t p : started) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        }
    } endStarted{started};
    for (pid_t p : before) started.erase(p);
    started.erase(pid);
    for (const auto& [id, name] : childrenOf(pid)) started.insert(id);  // and nothing below it
    for (pid_t p : started) ADD_FAILURE() << "started: " << readFile("/proc/" + std::to_string(p) + "/cmdline");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    const auto lines = logMessages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("D-Bus: no session bus"); }),
              1);
    // Its runtime folder is a private one of its own.
    struct stat st {};
    EXPECT_EQ(stat((dir + "/state/loftwing/runtime").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    session->signal(pid, SIGTERM);
    EXPECT_TRUE(exitedWith(session->waitForExit(pid, 10), 0)) << output();
    EXPECT_EQ(output(), "");
}

TEST_F(ProgramSafetyTest, LosingTheDisplayEndsItWithStatus4AndOneLineOfItsOwnAndRemovesItsSocket) {
    // Who notices first, the program or Qt, is a race, and so is whether a
    // write goes to the server's socket after it has gone (SIGPIPE, were it
    // not handled: a few rounds in a hundred with SIGTERM, where the server
    // closes its end while the program may still write); each round is a
    // display of its own that goes away. The sentence is in the user's
    // language: English under an English locale, Italian under an Italian one.
    struct Way {
        int signal;
        int rounds;
        const char* locale;
        const char* says;
    };
    const char* const english = "loftwing: the connection to the X display was lost\n";
    const char* const italian = "loftwing: la connessione al display X \u00e8 stata persa\n";
    for (const Way way : {Way{SIGTERM, 60, "en_US.UTF-8", english}, Way{SIGKILL, 15, "en_US.UTF-8", english},
                          Way{SIGTERM, 5, "it_IT.UTF-8", italian}}) {
        for (int round = 1; round <= way.rounds; ++round) {
            SCOPED_TRACE(std::string(strsignal(way.signal)) + " under " + way.locale + ", round " +
                         std::to_string(round));
            const std::string roundDir = dir + "/" + std::to_string(way.signal) + "-" + way.locale + "-" +
                                         std::to_string(round);
            std::filesystem::create_directories(roundDir);
            auto display = std::make_unique<XvfbSession>(roundDir);
            ASSERT_TRUE(display->start()) << display->problem();
            std::filesystem::remove(PrivateLogFile::standardPath());
            const pid_t pid =
                display->launch({LOFTWING_PROGRAM}, "loftwing",
                                {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", std::string("LANG=") + way.locale});
            ASSERT_GT(pid, 0);
            const std::string output = roundDir + "/loftwing.log";
            ASSERT_TRUE(waitForLogMessage("Launched successfully", 15)) << readFile(output);
            const std::string socket = dir + "/runtime/loftwing/instance-" + display->display().substr(1) + ".socket";
            ASSERT_TRUE(std::filesystem::exists(socket)) << socket;

            // The server goes: this round's Xvfb (process ids wrap, so the
            // largest is not always the newest).
            const pid_t server = display->serverPid();
            ASSERT_GT(server, 0);
            ASSERT_EQ(kill(server, way.signal), 0);

            const auto status = display->waitForExit(pid, 10);
            if (!status) display->end(pid);
            ASSERT_TRUE(exitedWith(status, 4)) << "status " << (status ? *status : -1) << ": " << readFile(output);
            EXPECT_EQ(readFile(output), way.says);
            EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
        }
    }
}

}  // namespace
}  // namespace loftwing::desktop
