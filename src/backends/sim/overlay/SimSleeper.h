#pragma once

#include "platform/base/Sleeper.h"

#include <functional>
#include <vector>

namespace loftwing {

// Records each wait instead of blocking, and runs whileAsleep meanwhile so a
// test can change the desktop during the wait.
class SimSleeper : public Sleeper {
public:
    void sleepFor(double seconds) override {
        sleeps.push_back(seconds);
        if (whileAsleep) whileAsleep();
    }
    std::vector<double> sleeps;
    std::function<void()> whileAsleep;
};

}  // namespace loftwing
