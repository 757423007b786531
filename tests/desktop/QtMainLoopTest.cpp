// The main loop on Qt's event loop. No display is needed; the cases sit with
// the desktop tests because they run Qt.
#include "backends/x11/QtMainLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

namespace loftwing {
namespace {

class QtMainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<QCoreApplication>(argc, argv);
        loop = std::make_unique<QtMainLoop>();
    }
    void TearDown() override {
        loop.reset();
        app.reset();
    }
    bool runUntil(const std::function<bool()>& cond, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        return true;
    }

    int argc = 1;
    char arg0[16] = "qt_main_loop";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QtMainLoop> loop;
};

TEST_F(QtMainLoopTest, PostedAndDelayedTasksRunInTheOrderTheyFallDue) {
    std::vector<std::string> ran;
    const TimePoint start = loop->now();
    TimePoint lateRanAt = 0;
    loop->after(0.08, [&] {
        ran.push_back("after 0.08");
        lateRanAt = loop->now();
    });
    loop->after(0.02, [&] { ran.push_back("after 0.02"); });
    loop->post([&] { ran.push_back("post 1"); });
    loop->post([&] { ran.push_back("post 2"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the call";
    ASSERT_TRUE(runUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"post 1", "post 2", "after 0.02", "after 0.08"}));
    EXPECT_GE(lateRanAt - start, 0.08 - 0.002);
}

TEST_F(QtMainLoopTest, RepeatingTimersFireInEveryModeUntilInvalidated) {
    EXPECT_EQ(loop->currentMode(), RunLoopMode::Default);
    for (RunLoopMode mode : {RunLoopMode::Default, RunLoopMode::EventTracking, RunLoopMode::Common}) {
        int ticks = 0;
        std::shared_ptr<Timer> timer;
        timer = loop->repeating(0.01, mode, [&] {
            if (++ticks == 3) timer->invalidate();  // from its own tick
        });
        EXPECT_TRUE(timer->isValid());
        ASSERT_TRUE(runUntil([&] { return ticks == 3; }));
        EXPECT_FALSE(timer->isValid());
        const int after = ticks;
        // A witness timer of the same interval and mode ticks three times: the
        // stopped one had as many chances to fire.
        int witnessed = 0;
        auto witness = loop->repeating(0.01, mode, [&] { ++witnessed; });
        ASSERT_TRUE(runUntil([&] { return witnessed >= 3; }));
        witness->invalidate();
        EXPECT_EQ(ticks, after);
    }
}

TEST_F(QtMainLoopTest, ATimerKeepsFiringWhenItsHandleIsDropped) {
    int ticks = 0;
    loop->repeating(0.01, RunLoopMode::Default, [&] { ++ticks; });
    EXPECT_TRUE(runUntil([&] { return ticks >= 2; }));
}

TEST_F(QtMainLoopTest, WorkFromAnotherThreadRunsOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    std::shared_ptr<Timer> timer;
    std::thread worker([&] {
        loop->post([&] { ranOn.push_back(std::this_thread::get_id()); });
        loop->after(0.01, [&] { ranOn.push_back(std::this_thread::get_id()); });
        timer = loop->repeating(0.01, RunLoopMode::Default, [&] {
            ranOn.push_back(std::this_thread::get_id());
            timer->invalidate();
        });
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return ranOn.size() == 3; }));
    for (auto id : ranOn) EXPECT_EQ(id, mainThread);
}

TEST_F(QtMainLoopTest, DiscardingPendingWorkReleasesWhatItHeldWithoutRunningIt) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    loop->post([held, &ran] { ran = true; });
    loop->after(0.01, [held, &ran] { ran = true; });
    loop->repeating(0.01, RunLoopMode::Default, [held, &ran] { ran = true; });
    held.reset();
    EXPECT_FALSE(watch.expired());
    loop->discardPending();
    EXPECT_TRUE(watch.expired());
    // Work posted and timed after the discard runs; what was discarded had
    // its chances by then.
    bool witnessed = false;
    loop->post([] {});
    loop->after(0.03, [&] { witnessed = true; });
    ASSERT_TRUE(runUntil([&] { return witnessed; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace loftwing
