// The readable watch on Qt's event loop, with pipes of its own. No display is
// needed; the cases sit with the desktop tests because they run Qt.
#include "QtApplicationTest.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/linux/loop/ReadableWatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace loftwing {
namespace {

class ReadableWatchTest : public QtApplicationTest {
protected:
    struct Pipe {
        int read = -1, write = -1;
    };
    void SetUp() override {
        QtApplicationTest::SetUp();
        loop = std::make_unique<QtMainLoop>();
        watch = std::make_unique<ReadableWatch>(*loop);
    }
    void TearDown() override {
        watch.reset();
        loop.reset();
        for (const Pipe& p : pipes) {
            ::close(p.read);
            ::close(p.write);
        }
        QtApplicationTest::TearDown();
    }
    Pipe makePipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pipes.push_back({fds[0], fds[1]});
        return pipes.back();
    }
    static void put(const Pipe& p, char c) { ASSERT_EQ(::write(p.write, &c, 1), 1); }
    static std::string take(const Pipe& p) {
        char buffer[16];
        const ssize_t n = ::read(p.read, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    std::unique_ptr<QtMainLoop> loop;
    std::unique_ptr<ReadableWatch> watch;
    std::vector<Pipe> pipes;
};

TEST_F(ReadableWatchTest, EachReadinessIsToldOnTheMainThreadUntilWhatWaitsIsRead) {
    const Pipe p = makePipe();
    const auto mainThread = std::this_thread::get_id();
    std::string heard;
    int calls = 0;
    bool elsewhere = false;
    bool leaveUnread = true;
    watch->watch(p.read, [&] {
        ++calls;
        elsewhere = elsewhere || std::this_thread::get_id() != mainThread;
        if (!leaveUnread) heard += take(p);
    });
    // Left unread, the byte is told again and again.
    put(p, 'a');
    ASSERT_TRUE(runUntil([&] { return calls >= 3; }));
    leaveUnread = false;
    ASSERT_TRUE(runUntil([&] { return heard == "a"; }));
    // Read, it is told no more; the next byte is told anew.
    const int afterRead = calls;
    put(p, 'b');
    ASSERT_TRUE(runUntil([&] { return heard == "ab"; }));
    EXPECT_EQ(calls, afterRead + 1);
    EXPECT_FALSE(elsewhere) << "a handler ran off the main thread";
}

TEST_F(ReadableWatchTest, ADescriptorLetGoOfIsToldNoMoreAndTheOthersStillAre) {
    const Pipe gone = makePipe(), kept = makePipe();
    int goneCalls = 0;
    std::string keptHeard;
    const auto token = watch->watch(gone.read, [&] {
        ++goneCalls;
        take(gone);
    });
    watch->watch(kept.read, [&] { keptHeard += take(kept); });
    // A readiness on its way to the loop when the descriptor is let go of
    // is dropped too.
    put(gone, 'x');
    put(kept, '1');
    watch->unwatch(token);
    ASSERT_TRUE(runUntil([&] { return keptHeard == "1"; }));
    put(gone, 'y');
    put(kept, '2');
    ASSERT_TRUE(runUntil([&] { return keptHeard == "12"; }));
    EXPECT_EQ(goneCalls, 0);
}

TEST_F(ReadableWatchTest, AHandlerMayLetGoOfTheWatchItself) {
    const Pipe p = makePipe();
    bool ran = false;
    watch->watch(p.read, [&] {
        ran = true;
        watch.reset();
    });
    put(p, 'z');
    ASSERT_TRUE(runUntil([&] { return ran; }));
    EXPECT_FALSE(watch);
}

}  // namespace
}  // namespace loftwing
