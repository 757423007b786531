#pragma once

namespace loftwing {

// Blocks the calling thread or queue for a while. The simulated desktop
// records the wait instead (and lets the desktop change meanwhile).
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepFor(double seconds) = 0;
};

}  // namespace loftwing
