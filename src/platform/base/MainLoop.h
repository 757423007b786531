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

// A wait that fires its task once per start, in every mode, and is started
// again or called off without being made anew: what a caller that waits
// again and again keeps (a frame held for its slot, several times a
// second). Dropping it calls it off.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Fires once, delaySeconds from now; a start while it waits moves the
    // wait.
    virtual void start(double delaySeconds) = 0;
    virtual void cancel() = 0;
    // Started and not fired or called off yet.
    virtual bool isPending() const = 0;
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
    // A one-shot wait on the main thread, called there. A loop that can keeps
    // one timer for all its starts; this one makes a repeating timer per
    // start and invalidates it at its firing.
    virtual std::unique_ptr<OneShotTimer> oneShot(std::function<void()> fire);
    virtual RunLoopMode currentMode() const = 0;
};

// The one-shot wait of a loop that has no timer of its own for it: a
// repeating timer per start, invalidated when it fires, when it is called
// off or moved, and with this object (an invalidated timer fires no more).
class RepeatingOneShotTimer : public OneShotTimer {
public:
    RepeatingOneShotTimer(MainLoop& loop, std::function<void()> fire) : loop_(loop), fire_(std::move(fire)) {}
    ~RepeatingOneShotTimer() override { cancel(); }
    RepeatingOneShotTimer(const RepeatingOneShotTimer&) = delete;
    RepeatingOneShotTimer& operator=(const RepeatingOneShotTimer&) = delete;
    void start(double delaySeconds) override {
        cancel();
        timer_ = loop_.repeating(delaySeconds, RunLoopMode::Common, [this] {
            cancel();
            fire_();
        });
    }
    void cancel() override {
        if (!timer_) return;
        timer_->invalidate();
        timer_.reset();
    }
    bool isPending() const override { return timer_ != nullptr; }

private:
    MainLoop& loop_;
    const std::function<void()> fire_;
    std::shared_ptr<Timer> timer_;
};

inline std::unique_ptr<OneShotTimer> MainLoop::oneShot(std::function<void()> fire) {
    return std::make_unique<RepeatingOneShotTimer>(*this, std::move(fire));
}

}  // namespace loftwing
