#include "TempDir.h"
#include "loftwing/DebugLog.h"
#include "platform/DeterministicSerialQueue.h"
#include "platform/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace loftwing;
using loftwing::test::readFile;
using loftwing::test::TempDir;

namespace {
struct LogFixture : ::testing::Test {
    TempDir home;
    MemoryDefaults defaults;
    DeterministicQueueFactory queues;
    DebugLog log{defaults, queues, [this] { return DebugLog::libraryLayoutPath(home.path()); }};
    std::string path() const { return DebugLog::libraryLayoutPath(home.path()); }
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
    EXPECT_EQ(text.size(), 2 * 26 + std::string("Launched successfully").size() +
                               std::string("togglePin: No foreign window found").size());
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
    DebugLog log(d, q, [] { return std::string("/nonexistent/x.log"); }, [fixed] { return fixed; });
    EXPECT_EQ(log.timeStamp(), "2025-12-18 11:26:27.045");
    unsetenv("TZ");
    tzset();
}

TEST(DebugLogPath, StandardPathFollowsXdgStateHome) {
    setenv("XDG_STATE_HOME", "/tmp/xdg-state", 1);
    EXPECT_EQ(DebugLog::standardPath(), "/tmp/xdg-state/loftwing/loftwing.log");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(DebugLog::standardPath(), std::string(std::getenv("HOME")) + "/.local/state/loftwing/loftwing.log");
}
