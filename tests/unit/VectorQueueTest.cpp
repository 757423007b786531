#include "platform/base/VectorQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace loftwing;

TEST(VectorQueue, KeepsItsOrderAndInsertsAcrossTheDroppingOfPoppedValues) {
    VectorQueue<int> q;
    std::vector<int> popped;
    // Two in, one out: the queue never empties, and the popped values are
    // dropped from the front on the way; odd values go in before the last.
    int next = 0;
    for (int step = 0; step < 200; ++step) {
        q.push_back(next += 2);
        q.insert(q.end() - 1, next - 1);
        popped.push_back(q.take_front());
    }
    while (!q.empty()) popped.push_back(q.take_front());
    ASSERT_EQ(popped.size(), 400u);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(popped[static_cast<std::size_t>(i)], i + 1) << "at " << i;
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(q.begin(), q.end());
}
