#include "backends/x11/FramePacer.h"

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

void FramePacer::sent(TimePoint now) {
    last_ = now;
    if (!slot_ || !(interval_ > 0)) {
        slot_ = now;
        return;
    }
    // On the grid: the next slot, or for a frame that came later, the last
    // slot it passed, so that lateness sets no new phase.
    const TimePoint next = *slot_ + interval_;
    slot_ = now <= next ? next : next + std::floor((now - next) / interval_) * interval_;
}

}  // namespace loftwing
