#include "backends/sim/SimEnvironment.h"

#include <fstream>

namespace loftwing {

SimEnvironment::SimEnvironment(std::string homeFolder)
    : home(std::move(homeFolder)),
      logFile([this] { return PrivateLogFile::libraryLayoutLocation(home); }),
      log(defaults, queues, logFile),
      desktop(loop),
      defaultCenter(loop),
      distributedCenter(loop),
      runtime{loop,    queues,  defaults, log,     desktop, desktop, desktop, defaultCenter, distributedCenter,
              desktop, desktop, desktop,  desktop, &taps} {
    runtime.capture = &capture;
    runtime.panels = &panels;
    runtime.eventPoster = &eventPoster;
    runtime.sleeper = &sleeper;
    runtime.statusBar = &statusBar;
}

std::vector<std::string> SimEnvironment::logMessages() {
    queues.runAll();
    std::vector<std::string> out;
    std::ifstream in(logPath());
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > 25 ? line.substr(25) : line);
    return out;
}

void SimEnvironment::advanceBy(double seconds) {
    loop.advanceBy(seconds);
    queues.runAll();
    loop.runUntilIdle();
}

}  // namespace loftwing
