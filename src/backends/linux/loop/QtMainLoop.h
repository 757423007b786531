#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/base/VectorQueue.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
// Posted tasks wait in one queue, in the order posted, whatever the thread;
// one Qt event wakes the loop for all the tasks queued until it runs, and
// those they post run in the same turn, after them (up to a few rounds, so a
// task that posts itself again still lets the loop go on). Work done in a
// batch (runBatched: the X connection's events as they are read) runs the
// tasks it posted when it ends, with no event at all. Tasks posted with
// postLast run once the queue is empty: the connection's flush, so that what
// a turn drew goes to the server in one write.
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
    void postShared(SharedTask task) override;
    void after(double delaySeconds, Task task) override;
    std::shared_ptr<Timer> repeating(double intervalSeconds, RunLoopMode mode, std::function<void()> tick) override;
    // One QTimer for all the starts, restarted in place: no timer is made,
    // connected and deleted per wait. Main thread only.
    std::unique_ptr<OneShotTimer> oneShot(std::function<void()> fire) override;
    RunLoopMode currentMode() const override { return modes_.empty() ? RunLoopMode::Default : modes_.back(); }
    // A nested loop that runs in another mode (the tracking of a drag) says so
    // for as long as it runs; main thread only. Timers still fire in every mode.
    void enterMode(RunLoopMode mode) {
        thread_.assertOnOwnThread();
        modes_.push_back(mode);
    }
    void leaveMode() {
        thread_.assertOnOwnThread();
        if (!modes_.empty()) modes_.pop_back();
    }

    // After every task posted before it and every task those post; from
    // the main thread only.
    void postLast(Task task);
    // Runs work on the main thread, called there; the tasks it posts run
    // when it returns (after it, never inside it), without waking the loop.
    // The loop's own timers and delayed tasks run this way too.
    void runBatched(const std::function<void()>& work);
    // Which batch runs now, on the main thread: a number of its own for each
    // outermost batch or run of posted tasks (what runs inside it, nested
    // loops included, shares it); nothing outside one.
    std::optional<std::uint64_t> currentBatch() const;
    // Whether the batch under way began as the tick of one of the loop's
    // timers or delayed tasks (what runs inside it shares it); main thread.
    bool tickUnderWay() const;

    bool onMainThread() const;
    // Drops every task and timer not yet run, destroying what they hold.
    // The owner calls it before the services those tasks use go away.
    void discardPending();

private:
    class QtOneShotTimer;
    // Runs the queued tasks, then the last ones; main thread only.
    void runPending();
    // A timer's or delayed task's tick, as a batch.
    void runTick(const std::function<void()>& tick);
    // Wakes the loop for the queued tasks unless a wake is on its way;
    // with mutex_ held.
    void wakeLocked();
    // Whether a batch or a run under way on this thread will run what is
    // posted now.
    bool willRunPending() const;
    // A posted task: one of its own, or one its owner posts again and again.
    struct Posted {
        Task own;
        SharedTask shared;
        void operator()() const {
            if (shared) (*shared)();
            else own();
        }
    };
    void push(Posted posted);

    // Owns the timers and receives the wakes; lives on the main thread.
    std::unique_ptr<QObject> context_;
    std::mutex mutex_;
    // Posted, not run yet; its storage is kept, so a post allocates nothing
    // once the queue has grown.
    VectorQueue<Posted> tasks_;
    std::vector<Task> last_;  // postLast's
    bool wakePending_ = false;
    // The batches' bookkeeping: read and written on the main thread alone
    // (a post from another thread asks for the thread first).
    int batching_ = 0;                        // runBatched calls under way
    int running_ = 0;                         // runPending calls under way
    std::uint64_t batch_ = 0;                 // the number of the last outermost batch
    std::optional<std::uint64_t> tickBatch_;  // the last outermost batch a tick began
    QMetaObject::Connection aboutToBlock_, awake_;
    std::chrono::steady_clock::time_point epoch_;
    const ThreadAffinity thread_;     // the main thread: the one that made the loop
    std::vector<RunLoopMode> modes_;  // innermost last
};

}  // namespace loftwing
