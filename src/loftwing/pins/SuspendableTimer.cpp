#include "loftwing/pins/SuspendableTimer.h"

#include <cmath>

namespace loftwing {

SuspendableTimer::SuspendableTimer(MainLoop& loop, double intervalSeconds, RunLoopMode mode, std::function<void()> tick)
    : loop_(loop), interval_(intervalSeconds), mode_(mode), tick_(std::move(tick)), origin_(loop.now()) {}

SuspendableTimer::~SuspendableTimer() {
    thread_.assertOnOwnThread();
    suspend();
}

void SuspendableTimer::startRepeating() { timer_ = loop_.repeating(interval_, mode_, tick_); }

void SuspendableTimer::suspend() {
    thread_.assertOnOwnThread();
    running_ = false;
    waiting_.reset();
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void SuspendableTimer::resume() {
    thread_.assertOnOwnThread();
    if (running_) return;
    running_ = true;
    // The next whole interval from the start; one due now has passed.
    // (Within a microsecond of a whole interval counts as on it: sums of
    // decimal intervals are not exact.)
    constexpr double onTheInterval = 1e-6;
    const double sinceOrigin = loop_.now() - origin_;
    double delay = interval_ - std::fmod(sinceOrigin, interval_);
    if (delay < onTheInterval) delay += interval_;
    if (!(delay > 0) || delay > interval_ + onTheInterval) delay = interval_;
    waiting_ = std::make_shared<SuspendableTimer*>(this);
    std::weak_ptr<SuspendableTimer*> weak = waiting_;
    loop_.after(delay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        SuspendableTimer& timer = **self;
        timer.waiting_.reset();
        timer.startRepeating();
        // A firing outside the timer's mode waits for the next interval, as
        // a repeating timer's does. The tick may end the timer: it runs from
        // a copy.
        if (timer.mode_ == RunLoopMode::Common || timer.loop_.currentMode() == timer.mode_) {
            const std::function<void()> tick = timer.tick_;
            tick();
        }
    });
}

}  // namespace loftwing
