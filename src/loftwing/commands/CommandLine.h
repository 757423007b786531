#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The program's arguments: run (none), print the version or the usage, or
// send one command to the program that runs on this display; and how the
// answer of that program is put to the user.
class CommandLine {
public:
    enum class Action { Run, Version, Help, Command, Usage };
    struct Parsed {
        Action action = Action::Run;
        std::string option;   // the command as the user wrote it ("--list")
        std::string request;  // its request word on the channel ("list")
        bool json = false;    // --list --json
        std::string problem;  // for Usage: what was wrong
    };
    static Parsed parse(const std::vector<std::string>& arguments);
    static void printUsage(std::FILE* to);

    // What the user sees of an answer: the text for stdout, a one-line
    // message for stderr, and the exit status.
    struct Outcome {
        int status = 0;
        std::string out;
        std::string err;
    };
    // The running program's answer line to a command.
    static Outcome present(const Parsed& command, const std::string& answer);
    // No program runs on this display to take the command.
    static Outcome nobodyRuns(const Parsed& command, const std::string& display);
    // The program did not answer, or the answer did not arrive.
    static Outcome noAnswer(const Parsed& command, const std::string& why);

    static constexpr int kExitUsage = 2;
    static constexpr int kExitRefused = 5;     // the running program did not take the command
    static constexpr int kExitNotRunning = 6;  // no loftwing runs on this display
};

}  // namespace loftwing
