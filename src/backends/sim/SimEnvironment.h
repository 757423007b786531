#pragma once

#include "backends/posix/PrivateLogFile.h"
#include "backends/sim/DeterministicSerialQueue.h"
#include "backends/sim/MemoryDefaults.h"
#include "backends/sim/SimDesktop.h"
#include "backends/sim/SimEventTapService.h"
#include "backends/sim/VirtualMainLoop.h"
#include "backends/sim/overlay/SimCaptureService.h"
#include "backends/sim/overlay/SimEventPoster.h"
#include "backends/sim/overlay/SimPanel.h"
#include "backends/sim/overlay/SimSleeper.h"
#include "backends/sim/shell/SimStatusBar.h"
#include "loftwing/app/DebugLog.h"
#include "loftwing/app/Runtime.h"
#include "platform/base/NotificationCenter.h"

#include <string>
#include <vector>

namespace loftwing {

// Everything a core object needs, simulated: the virtual main loop, the
// deterministic queues, in-memory preferences, the debug log under a home
// folder of the test's, the desktop and the runtime that joins them.
struct SimEnvironment {
    explicit SimEnvironment(std::string homeFolder);

    // Runs the queued log writes and returns the messages of the log file
    // (time stamps stripped), in order.
    std::vector<std::string> logMessages();
    std::string logPath() const { return PrivateLogFile::libraryLayoutPath(home); }
    // Advances the virtual clock and runs every queue (log, frames, accessibility).
    void advanceBy(double seconds);

    std::string home;
    VirtualMainLoop loop;
    DeterministicQueueFactory queues;
    MemoryDefaults defaults;
    PrivateLogFile logFile;
    DebugLog log;
    SimDesktop desktop;
    SimEventTapService taps;
    NotificationCenter defaultCenter;
    NotificationCenter distributedCenter;
    Runtime runtime;

    // The floating copies' services, joined to the runtime by the constructor.
    SimPanelFactory panels{loop, desktop};
    SimCaptureService capture{desktop, queues};
    SimEventPoster eventPoster{loop};
    SimSleeper sleeper;
    SimStatusBar statusBar;
};

}  // namespace loftwing
