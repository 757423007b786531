#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"

#include <functional>
#include <memory>

namespace loftwing {

// A repeating timer on the main loop that can be suspended while it has
// nothing to do, so that it wakes nobody then, and that keeps its phase
// through a suspension: it fires at its start time plus whole intervals
// (the first one interval after it was made), as if it had never stopped.
// Main thread only.
class SuspendableTimer {
public:
    // Made suspended; its phase starts now.
    SuspendableTimer(MainLoop& loop, double intervalSeconds, RunLoopMode mode, std::function<void()> tick);
    ~SuspendableTimer();
    SuspendableTimer(const SuspendableTimer&) = delete;
    SuspendableTimer& operator=(const SuspendableTimer&) = delete;

    // Fires from the next whole interval on (nothing when it runs already).
    void resume();
    // No firing until resumed.
    void suspend();
    bool running() const {
        thread_.assertOnOwnThread();
        return running_;
    }

private:
    void startRepeating();

    MainLoop& loop_;
    const double interval_;
    const RunLoopMode mode_;
    const std::function<void()> tick_;
    const TimePoint origin_;
    bool running_ = false;
    std::shared_ptr<Timer> timer_;
    // Held by the one-shot wait for the next whole interval; a new one for
    // each resumption, so a wait from before a suspension finds it gone.
    std::shared_ptr<SuspendableTimer*> waiting_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
