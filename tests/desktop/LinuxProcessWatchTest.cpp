// The process watch on Qt's event loop, with processes of its own. No display
// is needed; the cases sit with the desktop tests because they run Qt.
#include "QtApplicationTest.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/linux/session/LinuxProcessWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <vector>

namespace loftwing {
namespace {

class LinuxProcessWatchTest : public QtApplicationTest {
protected:
    void SetUp() override {
        QtApplicationTest::SetUp();
        loop = std::make_unique<QtMainLoop>();
        watch = std::make_unique<LinuxProcessWatch>(*loop);
        watch->setEnded([this](ProcessID pid) { ended.push_back(pid); });
    }
    void TearDown() override {
        watch.reset();
        loop.reset();
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        QtApplicationTest::TearDown();
    }
    // A child that waits until it is ended.
    pid_t startChild() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) ::pause();
        }
        children.push_back(pid);
        return pid;
    }
    void reap(pid_t pid) {
        ::waitpid(pid, nullptr, 0);
        std::erase(children, pid);
    }
    std::unique_ptr<QtMainLoop> loop;
    std::unique_ptr<LinuxProcessWatch> watch;
    std::vector<ProcessID> ended;
    std::vector<pid_t> children;
};

TEST_F(LinuxProcessWatchTest, AnEndIsToldOnceWhetherTheProcessIsReapedOrLeftAZombie) {
    const pid_t reaped = startChild(), zombie = startChild();
    ASSERT_TRUE(watch->watch(reaped));
    ASSERT_TRUE(watch->watch(zombie));
    EXPECT_EQ(watch->running(reaped), std::optional<bool>(true));
    EXPECT_EQ(watch->running(zombie), std::optional<bool>(true));

    ::kill(reaped, SIGKILL);
    reap(reaped);
    ASSERT_TRUE(runUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended.front(), reaped);
    EXPECT_EQ(watch->running(reaped), std::optional<bool>(false));
    EXPECT_EQ(watch->running(zombie), std::optional<bool>(true));

    // Killed and not reaped by its parent: ended all the same.
    ::kill(zombie, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended.back(), zombie);
    EXPECT_EQ(watch->running(zombie), std::optional<bool>(false));

    // Let go of: no longer known.
    watch->unwatch(zombie);
    EXPECT_EQ(watch->running(zombie), std::nullopt);
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(LinuxProcessWatchTest, AZombieWatchedAfterItsEndReadsAsEndedAtOnceAndAGoneProcessIsNotWatched) {
    const pid_t zombie = startChild();
    ::kill(zombie, SIGKILL);
    // Its end is in once waitid can see it (without reaping it).
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(watch->watch(zombie));
    EXPECT_EQ(watch->running(zombie), std::optional<bool>(false));

    watch->unwatch(zombie);
    reap(zombie);
    EXPECT_FALSE(watch->watch(zombie)) << "a reaped process has no descriptor";
    EXPECT_FALSE(watch->watch(0));
}

TEST_F(LinuxProcessWatchTest, TheOwnerMayLetGoWhileAnEndIsToldAndAProcessWatchedLaterIsToldOfToo) {
    const pid_t a = startChild();
    watch->setEnded([this](ProcessID pid) {
        ended.push_back(pid);
        watch->unwatch(pid);
    });
    ASSERT_TRUE(watch->watch(a));
    ::kill(a, SIGKILL);
    reap(a);
    ASSERT_TRUE(runUntil([&] { return ended.size() == 1; }));
    EXPECT_EQ(watch->running(a), std::nullopt);

    // Watched while the watch waits with nothing else to wait for: it
    // learns of the new one, and a is not told of again.
    const pid_t b = startChild();
    ASSERT_TRUE(watch->watch(b));
    ::kill(b, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended, (std::vector<ProcessID>{a, b}));
}

}  // namespace
}  // namespace loftwing
