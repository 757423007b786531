#include "TempDir.h"
#include "backends/posix/FileDefaults.h"
#include "backends/posix/PrivateLogFile.h"
#include "backends/posix/ThreadSerialQueue.h"
#include "backends/sim/DeterministicSerialQueue.h"
#include "backends/sim/MemoryDefaults.h"
#include "loftwing/app/DebugLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <latch>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace loftwing;
using loftwing::test::readFile;
using loftwing::test::TempDir;

namespace {
struct LogFixture : ::testing::Test {
    TempDir home;
    MemoryDefaults defaults;
    DeterministicQueueFactory queues;
    PrivateLogFile file{[this] { return PrivateLogFile::libraryLayoutLocation(home.path()); }};
    DebugLog log{defaults, queues, file};
    std::string path() const { return PrivateLogFile::libraryLayoutPath(home.path()); }
};
}  // namespace

TEST_F(LogFixture, OffByDefaultAndMessageNotBuilt) {
    bool built = false;
    wplog(log, [&] {
        built = true;
        return std::string("x");
    });
    EXPECT_FALSE(built);
    EXPECT_EQ(queues.runAll(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(LogFixture, LinesHaveTheTimeStampTwoSpacesAndAreWrittenInOrderOnTheQueue) {
    defaults.setBool("debugLogging", true);
    wplog(log, "Launched successfully");
    wplog(log, [] { return std::string("togglePin: No foreign window found"); });
    EXPECT_FALSE(std::filesystem::exists(path()));  // nothing on the caller's thread
    ASSERT_EQ(queues.queues("loftwingapp.floating.log").size(), 1u);
    queues.runAll();
    const std::string text = readFile(path());
    std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  ([^\n]*)\n)");
    std::vector<std::string> messages;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) messages.push_back((*it)[1]);
    EXPECT_EQ(messages, (std::vector<std::string>{"Launched successfully", "togglePin: No foreign window found"}));
    const std::size_t stampAndNewline = std::string("2026-12-18 19:46:07.123  \n").size();
    EXPECT_EQ(text.size(), 2 * stampAndNewline + std::string("Launched successfully").size() +
                               std::string("togglePin: No foreign window found").size());
}

// As in the program: the switch read from the preferences file and the lines
// written by one thread queue, from several threads at once (the main loop and
// the accessibility queue both log). Every line arrives once and whole, each
// thread's lines in the order it logged them.
TEST(DebugLogThreads, LinesLoggedFromSeveralThreadsAtOnceEachArriveWholeAndInOrder) {
    TempDir home;
    FileDefaults defaults(home.file("defaults.json"));
    defaults.setBool("debugLogging", true);
    ThreadQueueFactory queues;
    const std::string path = PrivateLogFile::libraryLayoutPath(home.path());
    constexpr int kThreads = 4, kLines = 50;
    {
        PrivateLogFile file{[&] { return PrivateLogFile::libraryLayoutLocation(home.path()); }};
        DebugLog log{defaults, queues, file};
        std::latch start(kThreads);  // their first lines come at the same time
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, &start, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kLines; ++i)
                    wplog(log, [&] { return "thread " + std::to_string(t) + " line " + std::to_string(i); });
            });
        for (auto& thread : threads) thread.join();
    }  // the log's queue runs what was queued before it goes
    std::istringstream in(readFile(path));
    std::vector<int> next(kThreads, 0);
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  thread (\d) line (\d+))");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const int t = std::stoi(m[1]);
        ASSERT_LT(t, kThreads) << text;
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << text;
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST_F(LogFixture, FileIs0600AndFolderIs0700AndTheFileIsAppendedTo) {
    defaults.setBool("debugLogging", true);
    wplog(log, "one");
    queues.runAll();
    wplog(log, "two");
    queues.runAll();
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((home.path() + "/Library/Logs/Loftwing").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(readFile(path()).find("  one\n"), std::string::npos);
    EXPECT_NE(readFile(path()).find("  two\n"), std::string::npos);
}

TEST_F(LogFixture, ASymbolicLinkAtThePathIsNotFollowed) {
    defaults.setBool("debugLogging", true);
    std::filesystem::create_directories(home.path() + "/Library/Logs/Loftwing");
    const std::string victim = home.file("victim.txt");
    loftwing::test::writeFile(victim, "precious\n");
    ASSERT_EQ(symlink(victim.c_str(), path().c_str()), 0);
    wplog(log, "should not land anywhere");
    queues.runAll();
    EXPECT_EQ(readFile(victim), "precious\n");
}

TEST(DebugLogFormat, TimeStampUsesLocalTimeWithMilliseconds) {
    MemoryDefaults d;
    DeterministicQueueFactory q;
    setenv("TZ", "UTC", 1);
    tzset();
    using namespace std::chrono;
    auto fixed = system_clock::time_point(milliseconds(1766057187045LL));  // 2025-12-18 11:26:27.045 UTC
    PrivateLogFile file([] { return std::string("/nonexistent/x.log"); });
    DebugLog log(d, q, file, [fixed] { return fixed; });
    EXPECT_EQ(log.timeStamp(), "2025-12-18 11:26:27.045");
    unsetenv("TZ");
    tzset();
}

TEST_F(LogFixture, LinkedFoldersAreNotFollowed) {
    defaults.setBool("debugLogging", true);
    const std::string elsewhere = home.file("elsewhere");
    for (const char* linked : {"Library/Logs/Loftwing", "Library"}) {
        SCOPED_TRACE(linked);
        std::filesystem::remove_all(home.file("Library"));
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere + "/Logs/Loftwing");
        const std::string link = home.file(linked);
        std::filesystem::create_directories(std::filesystem::path(link).parent_path());
        ASSERT_EQ(symlink(std::string(linked) == "Library" ? elsewhere.c_str() : (elsewhere + "/Logs/Loftwing").c_str(),
                          link.c_str()),
                  0);
        wplog(log, "Window title: secret");
        queues.runAll();
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere + "/Logs/Loftwing"));
    }
}

TEST_F(LogFixture, ALogFileThatIsNotTheUsersRegularFileIsNeverAppendedTo) {
    defaults.setBool("debugLogging", true);
    const std::string folder = home.file("Library/Logs/Loftwing");
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);

    ASSERT_EQ(mkfifo(path().c_str(), 0666), 0);
    const int reader = open(path().c_str(), O_RDONLY | O_NONBLOCK);  // so that a writer would not block
    wplog(log, "into a FIFO");
    queues.runAll();
    char buffer[64];
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0);
    close(reader);
    std::filesystem::remove(path());

    if (geteuid() == 0) {
        loftwing::test::writeFile(path(), "theirs\n");
        ASSERT_EQ(chown(path().c_str(), 65534, 65534), 0);
        chmod(path().c_str(), 0666);
        wplog(log, "Window title: secret");
        queues.runAll();
        EXPECT_EQ(readFile(path()), "theirs\n");
    }
}

TEST_F(LogFixture, FolderModesAreCheckedAndTheProgramsOwnFolderIsKeptPrivate) {
    defaults.setBool("debugLogging", true);
    const std::string own = home.file("Library/Logs/Loftwing");
    std::filesystem::create_directories(own);
    chmod(own.c_str(), 0777);
    loftwing::test::writeFile(path(), "");
    chmod(path().c_str(), 0666);
    wplog(log, "one");
    queues.runAll();
    struct stat st {};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(path()).find("  one\n"), std::string::npos);

    // A folder above it that others may write: someone could swap what lies below.
    chmod(home.file("Library/Logs").c_str(), 0777);
    wplog(log, "two");
    queues.runAll();
    EXPECT_EQ(readFile(path()).find("  two\n"), std::string::npos);
}

TEST_F(LogFixture, OutsideTextCannotForgeALineOrReachATerminal) {
    defaults.setBool("debugLogging", true);
    const std::string title = "a\nb\rc\td\x1b[31me\x07"
                              "f\x7f \xc2\x9b"
                              "2J \xff\xfe \xe2\x80\xa8 \xc3\xa9\xe2\x80\x94 \\n";
    wplog(log, "title=" + title);
    queues.runAll();
    const std::string text = readFile(path());
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.substr(25),
              "title=a\\nb\\rc\\td\\x1b[31me\\x07f\\x7f \\u009b2J \\xff\\xfe \\u2028 \xc3\xa9\xe2\x80\x94 \\n\n");
}

TEST(DebugLogFormat, OnlyWellFormedUtf8IsKeptAsItIs) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xf0\x9f\x98\x80 \xe2\x82\xac", "\xf0\x9f\x98\x80 \xe2\x82\xac"},  // four and three bytes
        {"\xc0\xaf", "\\xc0\\xaf"},                                          // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                                 // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                        // past U+10FFFF
        {"a\xe2\x82", "a\\xe2\\x82"},                                        // cut short at the end
        {"\xe2\x82"
         "a",
         "\\xe2\\x82a"},  // cut short by a letter
    };
    for (const auto& [message, line] : cases) EXPECT_EQ(DebugLog::oneLine(message), line) << line;
}

TEST(DebugLogPath, StandardPathFollowsXdgStateHome) {
    setenv("XDG_STATE_HOME", "/tmp/xdg-state", 1);
    EXPECT_EQ(PrivateLogFile::standardPath(), "/tmp/xdg-state/loftwing/loftwing.log");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(PrivateLogFile::standardPath(), std::string(std::getenv("HOME")) + "/.local/state/loftwing/loftwing.log");
}

TEST(DebugLogPath, WithoutHomeTheHomeComesFromThePasswordDatabase) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "unset");
        if (home) setenv("HOME", home, 1);
        else unsetenv("HOME");
        unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(PrivateLogFile::standardPath(), std::string(entry->pw_dir) + "/.local/state/loftwing/loftwing.log");
        setenv("XDG_STATE_HOME", "state", 1);  // relative: ignored
        EXPECT_EQ(PrivateLogFile::standardPath(), std::string(entry->pw_dir) + "/.local/state/loftwing/loftwing.log");
        unsetenv("XDG_STATE_HOME");
    }
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}
