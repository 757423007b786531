#include "backends/posix/ThreadSerialQueue.h"
#include "backends/sim/DeterministicSerialQueue.h"
#include "backends/sim/VirtualMainLoop.h"
#include "platform/base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace loftwing;

TEST(VirtualMainLoop, RunsDueWorkInTimeOrderAndMovesTheClock) {
    VirtualMainLoop loop;
    std::vector<std::pair<std::string, double>> seen;
    loop.after(0.2, [&] { seen.push_back({"b", loop.now()}); });
    loop.after(0.1, [&] { seen.push_back({"a", loop.now()}); });
    loop.post([&] { seen.push_back({"now", loop.now()}); });
    loop.advanceBy(0.15);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "now");
    EXPECT_EQ(seen[1], (std::pair<std::string, double>{"a", 0.1}));
    loop.advanceBy(0.05);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(loop.now(), 0.2);
}

TEST(VirtualMainLoop, RepeatingTimerFiresEachIntervalUntilInvalidated) {
    VirtualMainLoop loop;
    int ticks = 0;
    auto t = loop.repeating(0.35, RunLoopMode::Default, [&] { ++ticks; });
    loop.advanceBy(0.34);
    EXPECT_EQ(ticks, 0);
    loop.advanceBy(0.01);
    EXPECT_EQ(ticks, 1);
    loop.advanceBy(0.70);
    EXPECT_EQ(ticks, 3);
    t->invalidate();
    loop.advanceBy(2);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t->isValid());
}

TEST(VirtualMainLoop, DefaultModeTimersWaitDuringEventTrackingCommonOnesDoNot) {
    VirtualMainLoop loop;
    int def = 0, common = 0, delayed = 0;
    auto a = loop.repeating(1, RunLoopMode::Default, [&] { ++def; });
    auto b = loop.repeating(1, RunLoopMode::Common, [&] { ++common; });
    loop.after(1.5, [&] { ++delayed; });
    loop.setMode(RunLoopMode::EventTracking);
    loop.advanceBy(2);
    EXPECT_EQ(def, 0);
    EXPECT_EQ(common, 2);
    EXPECT_EQ(delayed, 1);
    loop.setMode(RunLoopMode::Default);
    loop.advanceBy(1);
    EXPECT_EQ(def, 1);
}

TEST(VirtualMainLoop, ATickMayInvalidateItsOwnTimer) {
    VirtualMainLoop loop;
    int ticks = 0;
    std::shared_ptr<Timer> t;
    t = loop.repeating(1, RunLoopMode::Default, [&] {
        if (++ticks == 2) t->invalidate();
    });
    loop.advanceBy(5);
    EXPECT_EQ(ticks, 2);
}

TEST(VirtualMainLoop, AOneShotWaitFiresOncePerStartMovesWhenStartedAgainAndStopsWhenCalledOffOrDropped) {
    VirtualMainLoop loop;
    loop.setMode(RunLoopMode::EventTracking);  // it fires in every mode
    int fired = 0;
    auto wait = loop.oneShot([&] { ++fired; });
    EXPECT_FALSE(wait->isPending());
    wait->start(1);
    EXPECT_TRUE(wait->isPending());
    loop.advanceBy(0.5);
    wait->start(1);  // moved: due at 1.5, not at 1
    loop.advanceBy(0.9);
    EXPECT_EQ(fired, 0);
    loop.advanceBy(0.2);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(wait->isPending());
    loop.advanceBy(5);
    EXPECT_EQ(fired, 1);  // once per start

    wait->start(1);
    wait->cancel();
    EXPECT_FALSE(wait->isPending());
    loop.advanceBy(2);
    wait->start(1);
    wait.reset();
    loop.advanceBy(2);
    EXPECT_EQ(fired, 1);
}

TEST(SerialQueues, ThreadQueueRunsInOrderOffTheCallersThread) {
    ThreadSerialQueue q("test.queue");
    std::vector<int> order;
    std::atomic<bool> otherThread{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i)
        q.async([&, i] {
            order.push_back(i);
            if (std::this_thread::get_id() != caller) otherThread = true;
        });
    q.waitUntilIdle();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(otherThread);
}

TEST(SerialQueues, DeterministicQueueRunsOnlyWhenAsked) {
    DeterministicQueueFactory f;
    auto q = f.makeSerialQueue(QueueKind::Log);
    int n = 0;
    q->async([&] {
        ++n;
        q->async([&] { ++n; });
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f.runAll(), 2u);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(f.queues("loftwingapp.floating.log").size(), 1u);
}

TEST(NotificationCenter, DeliversOnTheMainLoopToCurrentObserversOnly) {
    VirtualMainLoop loop;
    NotificationCenter center(loop);
    std::vector<std::string> seen;
    auto a = center.addObserver("N", [&](const Notification& n) { seen.push_back("a:" + n.name); });
    auto b = center.addObserver("N", [&](const Notification&) { seen.push_back("b"); });
    auto other = center.addObserver("Other", [&](const Notification&) { seen.push_back("other"); });
    center.post({"N", Value(1)});
    EXPECT_TRUE(seen.empty());  // not synchronously
    b.reset();                  // removed before delivery: not called
    loop.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:N"}));
    a.reset();
    center.post({"N", std::nullopt});
    loop.runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(NotificationCenter, AnObserverLastsAsLongAsItsToken) {
    VirtualMainLoop loop;
    auto center = std::make_unique<NotificationCenter>(loop);
    int heard = 0;
    auto hear = [&](const Notification&) { ++heard; };
    { auto dropped = center->addObserver("N", hear); }
    EXPECT_EQ(center->observerCount("N"), 0u);  // removed with its token

    NotificationCenter::Token kept = center->addObserver("N", hear);
    NotificationCenter::Token moved = std::move(kept);  // the registration goes with the move
    EXPECT_EQ(center->observerCount("N"), 1u);
    center->post({"N", std::nullopt});
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
    moved = center->addObserver("N", hear);  // the registration it held is removed
    EXPECT_EQ(center->observerCount("N"), 1u);

    center.reset();  // a token that outlives its centre removes nothing, harmlessly
    moved.reset();
    EXPECT_FALSE(moved);
}
