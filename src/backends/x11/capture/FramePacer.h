#pragma once

#include "platform/base/MainLoop.h"

#include <optional>

namespace loftwing {

// When a stream's next frame may go, for a minimum interval between frames.
//
// Frames take slots on a grid of one interval. A frame's slot is one
// interval after the previous frame's, or, for a frame that comes later than
// that (late in phase, or after a quiet period), the last slot it passed: its
// lateness starts no new phase. A change goes at once when it comes no more
// than earlyShare of an interval before its slot and no less than
// 1 − earlyShare − lateShare intervals after the previous frame (which may
// have gone as late as lateShare after its own slot), so a source drawing at
// the rate, in phase but with jitter either way, is never held back, nor is a
// change after a quiet period, and a frame that had to wait leaves no lag for
// the next ones. A change that comes earlier is held until its slot plus a
// grace of lateShare of an interval, so that the source's next change, when
// it comes in phase with the slot give or take a quarter interval, goes as it
// comes instead of the older one before it. With both quarters, a window half
// an interval wide around each slot, a source at least twice as fast as the
// rate always has a change in it: every frame then shows a change as it came
// (a 60 fps source at the default rate of 30, whatever their phases).
//
// The grid's phase is set by the first frame (the window as it was when the
// copy came), which has nothing to do with when the source draws. A source
// drawing at the rate whose changes come early for their slots would be held
// every frame by the same lag; so while the source's changes come on average
// at least about an interval apart (it keeps to the rate or is slower, jitter
// aside), a held frame moves the grid towards its change, by at most a
// quarter interval each time: within a few frames the source's changes come
// on their slots and go at once. A source faster than the rate never moves
// it, so the grid still caps the rate.
//
// So frames are at least half an interval apart, and over any stretch of
// time they come no faster than one per interval, plus one.
class FramePacer {
public:
    static constexpr double earlyShare = 0.25;
    static constexpr double lateShare = 0.25;
    // The share of an interval the source's smoothed gap must reach for
    // a held frame to move the grid, and the weight of each new gap in it.
    static constexpr double keepsToTheRate = 0.98;
    static constexpr double paceWeight = 0.125;

    // Seconds; 0 or less: no minimum, every change goes at once.
    void setInterval(double seconds) { interval_ = seconds > 0 ? seconds : 0; }
    double interval() const { return interval_; }

    // When the frame of a change held now may go: `now` when it may go at
    // once, else the time to look again (its slot plus the grace).
    TimePoint frameTime(TimePoint now) const;
    // The source changed at `at` (every change, shown or not: its pace).
    void changed(TimePoint at);
    // A frame went at `now`, showing the change that came at changedAt.
    void sent(TimePoint now, TimePoint changedAt);

private:
    double interval_ = 0;
    std::optional<TimePoint> slot_;        // of the last frame
    TimePoint last_ = 0;                   // when the last frame went
    std::optional<TimePoint> lastChange_;  // the source's latest change
    double pace_ = 0;                      // smoothed gap between its changes
};

}  // namespace loftwing
