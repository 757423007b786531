#pragma once

#include "platform/desktop/WindowServer.h"

#include <optional>
#include <string>

namespace loftwing {

// What /proc and kill(2) tell about another process.
namespace LinuxProcess {

// The process exists and has not ended: kill(pid, 0) finds it (EPERM counts
// as found) and /proc does not show it as a zombie waiting to be reaped.
bool isRunning(ProcessID pid);

// The command name in /proc/<pid>/comm, without its line feed; nothing when
// it cannot be read or is empty.
std::optional<std::string> commandName(ProcessID pid);

}  // namespace LinuxProcess
}  // namespace loftwing
