#pragma once

#include "loftwing/commands/CommandLine.h"

namespace loftwing {

// The client side of a command: sends it over this display's single-instance
// channel ($DISPLAY, $XDG_RUNTIME_DIR) to the running program, without
// starting one, and puts the answer, or why there is none, to the user.
class InstanceCommandClient {
public:
    static CommandLine::Outcome send(const CommandLine::Parsed& command, double seconds);
};

}  // namespace loftwing
