#pragma once

// The one clock of the frame benchmark's processes: CLOCK_MONOTONIC, in
// seconds. The source stamps its repaints with it and the probe its
// sightings, so a latency is a difference of two readings of the same clock.
#include <time.h>

inline double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
