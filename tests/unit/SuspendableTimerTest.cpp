#include "backends/sim/VirtualMainLoop.h"
#include "loftwing/pins/SuspendableTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace loftwing;

namespace {

struct Ticks {
    VirtualMainLoop loop;
    std::vector<double> at;
    SuspendableTimer timer{loop, 0.35, RunLoopMode::Default, [this] { at.push_back(loop.now()); }};
};

// Whether t is the timer's start plus whole intervals.
bool onTheGrid(double t) {
    const double k = t / 0.35;
    return std::fabs(k - std::round(k)) < 1e-6;
}

}  // namespace

TEST(SuspendableTimer, FiresOnItsOwnPhaseWhateverTheMomentOfResumingAndNeverWhileSuspended) {
    struct Case {
        double resumeAt, suspendAt, resumeAgainAt, until;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {0.2, 0.8, 1.5, 2.2, {0.35, 0.70, 1.75, 2.10}},
        {0.0, 0.36, 0.40, 1.1, {0.35, 0.70, 1.05}},  // resumed before the next firing: none lost, none doubled
        {0.35, 1.0, 1.4, 1.8, {0.70, 1.75}},         // resumed on a firing's moment: the next one
        {1.0, 1.2, 1.3, 1.3, {1.05}},                // suspended with the wait for the next one pending
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("resumed at " + std::to_string(c.resumeAt));
        Ticks t;
        t.loop.advanceBy(c.resumeAt);
        t.timer.resume();
        t.timer.resume();  // a second resumption changes nothing
        t.loop.advanceBy(c.suspendAt - c.resumeAt);
        t.timer.suspend();
        t.loop.advanceBy(c.resumeAgainAt - c.suspendAt);
        if (c.resumeAgainAt < c.until) t.timer.resume();
        t.loop.advanceBy(c.until - c.resumeAgainAt);
        ASSERT_EQ(t.at.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(t.at[i], c.expected[i], 1e-9);
            EXPECT_TRUE(onTheGrid(t.at[i]));
        }
    }
}

TEST(SuspendableTimer, SuspendedItLeavesTheLoopNothingToWakeFor) {
    Ticks t;
    EXPECT_EQ(t.loop.pendingCount(), 0u);
    t.timer.resume();
    t.loop.advanceBy(1.0);
    EXPECT_GT(t.loop.pendingCount(), 0u);
    t.timer.suspend();
    // What the loop held for it lapses by its due time and is not renewed.
    t.loop.advanceBy(0.35);
    EXPECT_EQ(t.loop.pendingCount(), 0u);
    EXPECT_EQ(t.at.size(), 2u);
}

TEST(SuspendableTimer, ATickMaySuspendItAndAFirstFiringOutsideItsModeWaits) {
    VirtualMainLoop loop;
    int ticks = 0;
    std::unique_ptr<SuspendableTimer> timer;
    timer = std::make_unique<SuspendableTimer>(loop, 0.5, RunLoopMode::Default, [&] {
        if (++ticks == 2) timer->suspend();
    });
    loop.advanceBy(0.2);
    timer->resume();
    loop.setMode(RunLoopMode::EventTracking);
    loop.advanceBy(0.4);  // t = 0.6: the firing at 0.5 waited
    EXPECT_EQ(ticks, 0);
    loop.setMode(RunLoopMode::Default);
    loop.advanceBy(2.0);
    EXPECT_EQ(ticks, 2);  // 1.0 and 1.5, then it suspended itself
    EXPECT_FALSE(timer->running());
}
