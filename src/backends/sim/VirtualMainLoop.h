#pragma once

#include "platform/base/MainLoop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace loftwing {

// A main loop on a virtual clock for deterministic tests. Nothing runs until
// the test advances the clock: advanceBy fires exactly the work that falls due,
// in time order (ties in the order it was scheduled), and moves the clock to
// each item's due time before running it.
class VirtualMainLoop : public MainLoop {
public:
    TimePoint now() const override { return now_; }
    void post(Task task) override;
    void after(double delaySeconds, Task task) override;
    std::shared_ptr<Timer> repeating(double intervalSeconds, RunLoopMode mode, std::function<void()> tick) override;
    RunLoopMode currentMode() const override { return mode_; }

    // Runs the loop in another mode (Default or EventTracking).
    void setMode(RunLoopMode mode) { mode_ = mode; }
    // Runs everything due up to now + seconds; the clock ends at now + seconds.
    void advanceBy(double seconds);
    // Runs what is due now, including work that becomes due now while running.
    void runUntilIdle() { advanceBy(0); }
    std::size_t pendingCount() const { return queue_.size(); }

private:
    class VirtualTimer;
    struct Item {
        Task task;
        std::shared_ptr<VirtualTimer> timer;  // set for a timer firing
    };
    void schedule(TimePoint due, Item item);

    TimePoint now_ = 0;
    RunLoopMode mode_ = RunLoopMode::Default;
    std::uint64_t seq_ = 0;
    std::map<std::tuple<TimePoint, std::uint64_t>, Item> queue_;
};

}  // namespace loftwing
