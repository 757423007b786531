#pragma once

#include "TempDir.h"
#include "backends/sim/SimEnvironment.h"

#include <gtest/gtest.h>

namespace loftwing::test {

// A simulated desktop with its runtime and a debug log switched on.
struct SimFixture : ::testing::Test {
    TempDir home;
    SimEnvironment env{home.path()};
    SimDesktop& desktop = env.desktop;
    Runtime& rt = env.runtime;

    SimFixture() { env.defaults.setBool("debugLogging", true); }
};

}  // namespace loftwing::test
