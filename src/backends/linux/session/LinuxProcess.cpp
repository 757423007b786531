#include "backends/linux/session/LinuxProcess.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

namespace loftwing::LinuxProcess {

namespace {

std::string procPath(ProcessID pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

// The state letter of /proc/<pid>/stat: it follows the command name, which
// is in parentheses and may itself contain spaces and parentheses.
std::optional<char> stateOf(ProcessID pid) {
    std::ifstream in(procPath(pid, "stat"));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    return stat[close + 2];
}

}  // namespace

bool isRunning(ProcessID pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    const auto state = stateOf(pid);
    return !(state && (*state == 'Z' || *state == 'X'));
}

std::optional<std::string> commandName(ProcessID pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(procPath(pid, "comm"));
    std::string name;
    if (!std::getline(in, name) || name.empty()) return std::nullopt;
    return name;
}

}  // namespace loftwing::LinuxProcess
