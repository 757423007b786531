#include "program/InstanceCommandClient.h"

#include "backends/linux/session/InstanceChannel.h"
#include "backends/linux/session/SessionEnvironment.h"

#include <string>

namespace loftwing {

CommandLine::Outcome InstanceCommandClient::send(const CommandLine::Parsed& command, double seconds) {
    const std::string display = SessionEnvironment::value("DISPLAY");
    if (display.empty()) return CommandLine::nobodyRuns(command, display);
    std::string problem;
    const auto where = InstanceChannel::locate(SessionEnvironment::value("XDG_RUNTIME_DIR"), display, problem);
    if (!where) return CommandLine::noAnswer(command, problem);
    bool nobodyListens = false;
    const auto answer = InstanceChannel::ask(where->socketPath, command.line(), seconds, nobodyListens, problem);
    if (answer) return CommandLine::present(command, *answer);
    return nobodyListens ? CommandLine::nobodyRuns(command, display) : CommandLine::noAnswer(command, problem);
}

}  // namespace loftwing
