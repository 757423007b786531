#include "backends/linux/session/LinuxSystemInfo.h"

#include "backends/linux/session/LinuxProcess.h"

#include <unistd.h>

namespace loftwing {

LinuxSystemInfo::LinuxSystemInfo() : pid_(static_cast<ProcessID>(::getpid())) {}

std::string LinuxSystemInfo::processName() {
    return LinuxProcess::commandName(processIdentifier()).value_or("loftwing");
}

BundleInfo LinuxSystemInfo::mainBundle() {
    return {LOFTWING_APPLICATION_ID, "Loftwing", LOFTWING_VERSION, LOFTWING_UPDATES_HOST};
}

}  // namespace loftwing
