#include "backends/sim/VirtualMainLoop.h"

namespace loftwing {

class VirtualMainLoop::VirtualTimer : public Timer {
public:
    VirtualTimer(double every, RunLoopMode inMode, std::function<void()> onTick)
        : interval(every), mode(inMode), tick(std::move(onTick)) {}
    void invalidate() override {
        valid = false;
        tick = nullptr;
    }
    bool isValid() const override { return valid; }

    double interval;
    RunLoopMode mode;
    std::function<void()> tick;
    bool valid = true;
};

void VirtualMainLoop::schedule(TimePoint due, Item item) {
    queue_.emplace(std::make_tuple(due, seq_++), std::move(item));
}

void VirtualMainLoop::post(Task task) { schedule(now_, Item{std::move(task), nullptr}); }

void VirtualMainLoop::after(double delaySeconds, Task task) {
    schedule(now_ + (delaySeconds > 0 ? delaySeconds : 0), Item{std::move(task), nullptr});
}

std::shared_ptr<Timer> VirtualMainLoop::repeating(double intervalSeconds, RunLoopMode mode,
                                                  std::function<void()> tick) {
    auto t = std::make_shared<VirtualTimer>(intervalSeconds > 0 ? intervalSeconds : 0.0001, mode, std::move(tick));
    schedule(now_ + t->interval, Item{nullptr, t});
    return t;
}

void VirtualMainLoop::advanceBy(double seconds) {
    const TimePoint end = now_ + (seconds > 0 ? seconds : 0);
    // Small tolerance so that sums of decimal intervals (0.35 + 0.35 ...) land
    // on the due time a reader expects.
    constexpr double epsilon = 1e-9;
    while (!queue_.empty()) {
        auto it = queue_.begin();
        const TimePoint due = std::get<0>(it->first);
        if (due > end + epsilon) break;
        Item item = std::move(it->second);
        queue_.erase(it);
        if (due > now_) now_ = due;
        if (item.timer) {
            auto t = item.timer;
            if (!t->valid) continue;
            // A timer whose mode is not current waits; it fires at the next
            // interval boundary after the loop returns to its mode.
            const bool modeMatches = t->mode == RunLoopMode::Common || t->mode == mode_;
            schedule(due + t->interval, Item{nullptr, t});
            if (modeMatches && t->tick) {
                auto tick = t->tick;  // the tick may invalidate the timer
                tick();
            }
        } else if (item.task) {
            item.task();
        }
    }
    if (end > now_) now_ = end;
}

}  // namespace loftwing
