#include "backends/x11/X11SystemInfo.h"

#include "backends/x11/LinuxProcess.h"

#include <unistd.h>

namespace loftwing {

X11SystemInfo::X11SystemInfo() : pid_(static_cast<ProcessID>(::getpid())) {}

std::string X11SystemInfo::processName() { return LinuxProcess::commandName(processIdentifier()).value_or("loftwing"); }

BundleInfo X11SystemInfo::mainBundle() {
    return {LOFTWING_APPLICATION_ID, "Loftwing", LOFTWING_VERSION, LOFTWING_UPDATES_HOST};
}

}  // namespace loftwing
