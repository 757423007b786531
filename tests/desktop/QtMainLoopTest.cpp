// The main loop on Qt's event loop. No display is needed; the cases sit with
// the desktop tests because they run Qt.
#include "QtApplicationTest.h"
#include "backends/linux/loop/DesktopQueueFactory.h"
#include "backends/linux/loop/QtMainLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace loftwing {
namespace {

class QtMainLoopTest : public QtApplicationTest {
protected:
    void SetUp() override {
        QtApplicationTest::SetUp();
        loop = std::make_unique<QtMainLoop>();
    }
    void TearDown() override {
        loop.reset();
        QtApplicationTest::TearDown();
    }

    std::unique_ptr<QtMainLoop> loop;
    const std::thread::id mainThreadId = std::this_thread::get_id();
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
    // A task posted by reference takes its place among the others each time.
    const SharedTask shared = std::make_shared<const Task>([&] { ran.push_back("shared"); });
    loop->post([&] { ran.push_back("post 1"); });
    loop->postShared(shared);
    loop->post([&] { ran.push_back("post 2"); });
    loop->postShared(shared);
    EXPECT_EQ(shared.use_count(), 3) << "the loop holds the task itself, not a copy";
    EXPECT_TRUE(ran.empty()) << "nothing runs inside the call";
    ASSERT_TRUE(runUntil([&] { return ran.size() == 6; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"post 1", "shared", "post 2", "shared", "after 0.02", "after 0.08"}));
    EXPECT_GE(lateRanAt - start, 0.08 - 0.002);
}

TEST_F(QtMainLoopTest, TasksPostedByATaskRunInTheSameTurnAfterItAndTheLastOnesAfterAll) {
    // One turn of the loop (one processEvents) runs a task, the tasks it
    // posts, theirs, and then the tasks posted with postLast: a frame, the
    // copy's drawing it posts, and the flush, with no turn in between.
    std::vector<std::string> ran;
    loop->post([&] {
        ran.push_back("first");
        loop->postLast([&] { ran.push_back("last"); });
        loop->post([&] {
            ran.push_back("posted by first");
            loop->post([&] { ran.push_back("posted by that"); });
        });
    });
    loop->post([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(runUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first", "posted by that", "last"}));
}

TEST_F(QtMainLoopTest, ABatchRunsWhatItPostedWhenItEndsNeverInsideIt) {
    std::vector<std::string> ran;
    loop->runBatched([&] {
        loop->post([&] { ran.push_back("posted"); });
        loop->postLast([&] { ran.push_back("last"); });
        loop->runBatched([&] { loop->post([&] { ran.push_back("nested"); }); });
        EXPECT_TRUE(ran.empty()) << "nothing runs inside the batch";
        ran.push_back("work");
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"work", "posted", "nested", "last"}));
}

TEST_F(QtMainLoopTest, TimersAndDelayedTasksAreBatchesEachWithANumberOfItsOwn) {
    EXPECT_FALSE(loop->currentBatch()) << "outside any batch";
    // A task the loop's wake runs and a batch of the caller's own are no ticks.
    std::optional<bool> postedSaysTick, batchSaysTick;
    loop->post([&] { postedSaysTick = loop->tickUnderWay(); });
    ASSERT_TRUE(runUntil([&] { return postedSaysTick.has_value(); }));
    loop->runBatched([&] { batchSaysTick = loop->tickUnderWay(); });
    std::vector<std::optional<std::uint64_t>> ticks, postedByTick;
    std::vector<std::string> ran;
    std::vector<bool> tickSaysTick;
    auto timer = loop->repeating(0.01, RunLoopMode::Default, [&] {
        ticks.push_back(loop->currentBatch());
        tickSaysTick.push_back(loop->tickUnderWay());
        // Run right after the tick, in its batch: no wake of the loop between.
        loop->post([&] {
            postedByTick.push_back(loop->currentBatch());
            ran.push_back("posted by tick");
        });
        ran.push_back("tick");
    });
    std::optional<std::uint64_t> delayed, nested;
    bool nestedSaysTick = false;
    loop->after(0.005, [&] {
        delayed = loop->currentBatch();
        loop->runBatched([&] {
            nested = loop->currentBatch();
            nestedSaysTick = loop->tickUnderWay();
        });
    });
    ASSERT_TRUE(runUntil([&] { return postedByTick.size() >= 2; }));
    timer->invalidate();
    EXPECT_EQ(tickSaysTick, std::vector<bool>(tickSaysTick.size(), true));
    EXPECT_TRUE(nestedSaysTick) << "a batch inside a tick is part of it";
    EXPECT_EQ(postedSaysTick, false);
    EXPECT_EQ(batchSaysTick, false);
    EXPECT_FALSE(loop->tickUnderWay()) << "outside any batch";
    ASSERT_TRUE(ticks[0] && ticks[1] && delayed);
    EXPECT_NE(*ticks[0], *ticks[1]);
    EXPECT_NE(*delayed, *ticks[0]);
    EXPECT_EQ(nested, delayed) << "a batch inside a batch is part of it";
    EXPECT_EQ(postedByTick[0], ticks[0]);
    EXPECT_EQ(postedByTick[1], ticks[1]);
    EXPECT_EQ(std::vector<std::string>(ran.begin(), ran.begin() + 4),
              (std::vector<std::string>{"tick", "posted by tick", "tick", "posted by tick"}));
    EXPECT_FALSE(loop->currentBatch());
}

TEST_F(QtMainLoopTest, ATaskThatPostsItselfAgainLetsTimersOtherThreadsAndTheLastTasksRun) {
    std::function<void()> again;
    int rounds = 0;
    again = [&] {
        ++rounds;
        loop->post(again);
    };
    loop->post(again);
    bool timerFired = false, fromThread = false, last = false;
    loop->after(0.02, [&] { timerFired = true; });
    loop->post([&] { loop->postLast([&] { last = true; }); });
    std::thread worker([&] { loop->post([&] { fromThread = true; }); });
    worker.join();
    EXPECT_TRUE(runUntil([&] { return timerFired && fromThread && last; }));
    EXPECT_GT(rounds, 0);
    loop->discardPending();
}

TEST_F(QtMainLoopTest, ANestedLoopInATaskRunsTheTasksPostedMeanwhile) {
    // A task that waits in a loop of its own (a drag, a menu) for work posted
    // meanwhile: the wake that would run that work is the one running now.
    bool done = false, finished = false;
    loop->post([&] {
        QEventLoop nested;
        loop->post([&] {
            done = true;
            nested.quit();
        });
        QTimer::singleShot(5000, &nested, &QEventLoop::quit);
        nested.exec();
        finished = true;
    });
    ASSERT_TRUE(runUntil([&] { return finished; }, 10));
    EXPECT_TRUE(done) << "the nested loop waited for its time-out";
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

TEST_F(QtMainLoopTest, AOneShotWaitFiresOncePerStartAsABatchAndNotAfterItIsCalledOffOrDropped) {
    int fired = 0;
    std::optional<std::uint64_t> batch;
    bool postedRanInside = false;
    auto wait = loop->oneShot([&] {
        ++fired;
        batch = loop->currentBatch();
        loop->post([&] { postedRanInside = batch == loop->currentBatch(); });
    });
    wait->start(0.01);
    EXPECT_TRUE(wait->isPending());
    ASSERT_TRUE(runUntil([&] { return fired == 1 && postedRanInside; }));
    EXPECT_FALSE(wait->isPending());
    EXPECT_TRUE(batch.has_value());

    // Started again from its own firing, then called off; then started and
    // dropped. A witness one-shot of the same delay started after each
    // fires: the others had their chance.
    int again = 0;
    std::unique_ptr<OneShotTimer> self;
    self = loop->oneShot([&] {
        if (++again == 1) self->start(0.01);
    });
    self->start(0.01);
    ASSERT_TRUE(runUntil([&] { return again == 2; }));
    for (bool drop : {false, true}) {
        wait->start(0.01);
        if (drop) wait.reset();
        else wait->cancel();
        int witnessed = 0;
        auto witness = loop->oneShot([&] { ++witnessed; });
        witness->start(0.02);
        ASSERT_TRUE(runUntil([&] { return witnessed == 1; }));
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(again, 2);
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

TEST_F(QtMainLoopTest, ATaskPostedFromAnotherThreadDuringABatchRunsWhenTheBatchEnds) {
    // The worker starts before the batch and nothing passes between them
    // until it has posted, so its post may come just before the batch begins
    // or while it runs: either way the task waits for the batch's end. The
    // post must not look at the batch's bookkeeping, which only the main
    // thread keeps (ThreadSanitizer reports it when it does).
    std::atomic<bool> posted{false};
    std::vector<std::string> ran;
    std::optional<std::thread::id> ranOn;
    std::thread worker([&] {
        loop->post([&] {
            ranOn = std::this_thread::get_id();
            ran.push_back("from the worker");
        });
        posted = true;
    });
    bool gaveUp = false;
    loop->runBatched([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!posted && !(gaveUp = std::chrono::steady_clock::now() > end)) std::this_thread::yield();
        EXPECT_TRUE(ran.empty()) << "nothing runs inside the batch";
        ran.push_back("work");
    });
    worker.join();
    ASSERT_FALSE(gaveUp) << "the worker never posted";
    EXPECT_EQ(ran, (std::vector<std::string>{"work", "from the worker"})) << "run as the batch ended";
    EXPECT_EQ(ranOn, mainThreadId);
}

TEST_F(QtMainLoopTest, ATaskFromAnotherThreadReleasesItsCapturesOnTheMainThread) {
    // Where the captures die used to be decided by a race just after the
    // post: the worker's last reference against the main thread's. The main
    // thread spins on its events here, so that it runs each task at once,
    // while the worker is still inside post().
    struct Witness {
        Witness(std::thread::id m, std::atomic<int>& d) : mainThread(m), diedElsewhere(&d) {}
        std::thread::id mainThread;
        std::atomic<int>* diedElsewhere;
        ~Witness() {
            if (std::this_thread::get_id() != mainThread) ++*diedElsewhere;
        }
    };
    // As many round trips as a busy machine allows in the budget, up to
    // kTasks: an idle one runs them all in well under a second; every core
    // taken by other work runs a few hundred a second. Each one is a chance
    // for the race; far fewer than kMinimumTasks means the loop is broken.
    constexpr int kTasks = 20000;
    constexpr int kMinimumTasks = 500;
    std::atomic<int> ran{0}, diedElsewhere{0};
    std::atomic<bool> givenUp{false};
    std::thread worker([&] {
        for (int i = 0; i < kTasks && !givenUp; ++i) {
            loop->post([witness = std::make_shared<Witness>(mainThreadId, diedElsewhere), &ran] { ++ran; });
            while (ran.load() <= i && !givenUp) std::this_thread::yield();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const auto budget = start + std::chrono::seconds(20), deadline = start + std::chrono::seconds(90);
    auto goOn = [&] {
        const auto now = std::chrono::steady_clock::now();
        return ran.load() < kTasks && now < deadline && (ran.load() < kMinimumTasks || now < budget);
    };
    while (goOn()) QCoreApplication::processEvents();
    givenUp = true;
    worker.join();
    loop->discardPending();
    ASSERT_GE(ran.load(), kMinimumTasks);
    EXPECT_EQ(diedElsewhere.load(), 0) << "of " << ran.load() << " tasks";
}

// The program's queues on the desktop, chosen by their kind: the frames' on
// the main loop (never inside async), every other kind on a thread of its
// own; each carries its kind's label.
TEST_F(QtMainLoopTest, TheFramesQueueRunsOnTheMainLoopAndEveryOtherKindOnAThreadOfItsOwn) {
    DesktopQueueFactory factory(*loop);
    struct Case {
        QueueKind kind;
        const char* label;
        bool onMainThread;
    };
    const Case cases[] = {
        {QueueKind::Log, "loftwingapp.floating.log", false},
        {QueueKind::Frames, "loftwingapp.floating.frames", true},
        {QueueKind::Accessibility, "loftwingapp.floating.axprobe", false},
        {QueueKind::Capture, "loftwingapp.floating.capture", false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<SerialQueue> queue = factory.makeSerialQueue(c.kind);
        EXPECT_EQ(queue->label(), c.label);
        std::atomic<bool> ran{false};
        std::thread::id ranOn;
        queue->async([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        if (c.onMainThread) {
            EXPECT_FALSE(ran.load()) << c.label << ": ran inside async";
        }
        ASSERT_TRUE(runUntil([&] { return ran.load(); })) << c.label;
        EXPECT_EQ(ranOn == mainThreadId, c.onMainThread) << c.label;
    }
}

TEST_F(QtMainLoopTest, DiscardingPendingWorkReleasesWhatItHeldWithoutRunningIt) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    loop->post([held, &ran] { ran = true; });
    loop->after(0.01, [held, &ran] { ran = true; });
    loop->repeating(0.01, RunLoopMode::Default, [held, &ran] { ran = true; });
    loop->postShared(std::make_shared<const Task>([held, &ran] { ran = true; }));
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
