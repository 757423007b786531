#include "platform/base/OrderedHandoff.h"

#include "backends/posix/ThreadSerialQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace loftwing;

TEST(OrderedHandoff, EachRunOfTheTaskTakesTheNextValueEvenWhenTheBacklogNeverEmpties) {
    std::vector<int> received;
    OrderedHandoff<int> handoff([&](int& v) { received.push_back(v); });
    // Two values in for every one taken: the backlog grows and is never
    // empty, so the values already taken are dropped from the front on the way.
    std::vector<SharedTask> queued;
    int next = 0;
    for (int step = 0; step < 300; ++step) {
        queued.push_back(handoff.put(next++));
        queued.push_back(handoff.put(next++));
        (*queued[received.size()])();
    }
    for (std::size_t i = received.size(); i < queued.size(); ++i) (*queued[i])();
    ASSERT_EQ(received.size(), 600u);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(received[static_cast<std::size_t>(i)], i) << "at " << i;
    // One more run than values put finds nothing and hands nothing on.
    (*queued.front())();
    EXPECT_EQ(received.size(), 600u);
    EXPECT_EQ(queued.front(), queued.back()) << "the same task each time: nothing made per value";
}

TEST(OrderedHandoff, ATaskThatRunsAfterTheHandoffIsGoneDoesNothingAndTheValuesGoWithIt) {
    int received = 0;
    auto value = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = value;
    SharedTask task;
    {
        OrderedHandoff<std::shared_ptr<int>> handoff([&](std::shared_ptr<int>&) { ++received; });
        task = handoff.put(std::move(value));
    }
    EXPECT_TRUE(watch.expired());
    (*task)();
    EXPECT_EQ(received, 0);
}

TEST(OrderedHandoffThreads, ValuesPutOnOneThreadReachTheQueuesThreadInOrder) {
    std::vector<int> received;
    std::thread::id receivedOn;
    auto queue = std::make_shared<ThreadSerialQueue>("handoff test");
    OrderedHandoff<int> handoff([&](int& v) {
        received.push_back(v);
        receivedOn = std::this_thread::get_id();
    });
    for (int i = 0; i < 2000; ++i) queue->asyncShared(handoff.put(i));
    queue->waitUntilIdle();
    ASSERT_EQ(received.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(received[static_cast<std::size_t>(i)], i) << "at " << i;
    EXPECT_NE(receivedOn, std::this_thread::get_id());
}
