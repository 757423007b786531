#pragma once

#include <functional>
#include <memory>

namespace loftwing {

using Task = std::function<void()>;
// A task its owner keeps and posts again and again: a queue holds it by
// reference, so posting it allocates nothing.
using SharedTask = std::shared_ptr<const Task>;
// Seconds, as a monotonic clock reading.
using TimePoint = double;

// Named run-loop modes. Timers are scheduled in one mode; Common fires in all.
// EventTracking is the mode the loop runs in while a drag is tracked.
enum class RunLoopMode { Default, EventTracking, Common };

// A repeating timer on the main loop. It stays scheduled until invalidated.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// The main thread's run loop and dispatch queue.
// post and after run their task on the main thread in every mode, in the order
// they fall due; repeating timers fire only while the loop runs in their mode.
class MainLoop {
public:
    virtual ~MainLoop() = default;
    virtual TimePoint now() const = 0;
    virtual void post(Task task) = 0;
    // As post; a loop that can keeps the reference instead of a new task.
    virtual void postShared(SharedTask task) {
        post([task = std::move(task)] { (*task)(); });
    }
    virtual void after(double delaySeconds, Task task) = 0;
    // The first firing is one interval from now.
    virtual std::shared_ptr<Timer> repeating(double intervalSeconds, RunLoopMode mode, std::function<void()> tick) = 0;
    virtual RunLoopMode currentMode() const = 0;
};

}  // namespace loftwing
