#include "backends/x11/capture/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace loftwing {

TimePoint FramePacer::frameTime(TimePoint now) const {
    if (!(interval_ > 0) || !slot_) return now;
    const TimePoint next = *slot_ + interval_;
    const TimePoint soonest = std::max(next - earlyShare * interval_, last_ + (1 - earlyShare - lateShare) * interval_);
    if (now >= soonest) return now;
    return std::max(next + lateShare * interval_, soonest);
}

void FramePacer::changed(TimePoint at) {
    // Changes closer than a quarter interval are taken as one drawing of the
    // source's (its requests may be reported in several parts).
    if (lastChange_ && at - *lastChange_ < earlyShare * interval_) return;
    if (lastChange_) {
        const double gap = at - *lastChange_;
        pace_ = pace_ > 0 ? pace_ + (gap - pace_) * paceWeight : gap;
    }
    lastChange_ = at;
}

void FramePacer::sent(TimePoint now, TimePoint changedAt) {
    const bool first = !slot_;
    last_ = now;
    if (first || !(interval_ > 0)) {
        slot_ = now;
        return;
    }
    const TimePoint next = *slot_ + interval_;
    // Held, from a source not faster than the rate: the grid moves to it.
    // It moves by at most the quarter a change may come early, so that the
    // frames still keep to the rate.
    if (changedAt < now && pace_ >= interval_ * keepsToTheRate) {
        slot_ = std::max(changedAt, next - earlyShare * interval_);
        return;
    }
    // On the grid: the next slot, or for a frame that came later, the last
    // slot it passed, so that lateness sets no new phase.
    slot_ = now <= next ? next : next + std::floor((now - next) / interval_) * interval_;
}

}  // namespace loftwing
