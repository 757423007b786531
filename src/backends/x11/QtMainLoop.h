#pragma once

#include "platform/MainLoop.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace loftwing {

// The main loop on Qt's event loop. Tasks and timers run on the thread that
// made the loop (the Qt main thread); post may be called from any thread,
// the other operations hop to the main thread first when called elsewhere.
//
// Run-loop modes: Qt has none. Its event loop keeps firing timers while a
// menu is open or the pointer is dragged (nested loops included), so a timer
// of any mode fires whenever the loop runs. currentMode() answers Default,
// except while a nested loop that tracks a drag has entered EventTracking.
//
// Delayed tasks and timers are QTimers owned by the loop, so they go with it
// (or with discardPending) rather than outliving what they refer to.
// Timers are precise (Qt::PreciseTimer). A repeating timer stays scheduled
// until it is invalidated, whether or not its handle is kept; the first
// firing is one interval from now.
class QtMainLoop : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;
    TimePoint now() const override;
    void post(Task task) override;
    void after(double delaySeconds, Task task) override;
    std::shared_ptr<Timer> repeating(double intervalSeconds, RunLoopMode mode, std::function<void()> tick) override;
    RunLoopMode currentMode() const override { return modes_.empty() ? RunLoopMode::Default : modes_.back(); }
    // A nested loop that runs in another mode (the tracking of a drag) says so
    // for as long as it runs; main thread only. Timers still fire in every mode.
    void enterMode(RunLoopMode mode) { modes_.push_back(mode); }
    void leaveMode() {
        if (!modes_.empty()) modes_.pop_back();
    }

    bool onMainThread() const;
    // Drops every task and timer not yet run, destroying what they hold.
    // The owner calls it before the services those tasks use go away.
    void discardPending();

private:
    // Owns the timers and receives the posted tasks; lives on the main thread.
    std::unique_ptr<QObject> context_;
    std::chrono::steady_clock::time_point epoch_;
    std::vector<RunLoopMode> modes_;  // innermost last
};

}  // namespace loftwing
