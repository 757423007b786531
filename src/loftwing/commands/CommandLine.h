#pragma once

#include <cstdint>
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
        // For a command on one copy (--opacity, --click-through): its value
        // as given, and the copy named by --window, as --list shows it.
        // Without --window the running program takes the copy pinned most
        // recently.
        std::string value;
        std::optional<std::uint32_t> window;
        // The line sent to the running program: the request word, then for
        // a command on one copy its value and "window=" with the decimal
        // number.
        std::string line() const;
    };
    // A window number as --list shows it (0x01a00007) or in decimal; none
    // for 0, text that is not a number, or a number beyond 32 bits.
    static std::optional<std::uint32_t> windowNumber(const std::string& text);
    // The commands that act on one copy and take a value, as their options.
    static bool isCopyCommand(const std::string& option);
    // The same arguments in any order give the same result (an option that
    // takes a value takes the argument after it, or after its "="): any
    // unknown or repeated argument, two commands, a missing or malformed
    // value, --window without a command on one copy, --json without --list,
    // or --version or --help beside anything else is a usage error.
    static Parsed parse(const std::vector<std::string>& arguments);
    static void printUsage(std::FILE* to);
    // What a usage error prints on stderr: the problem and where to read more.
    static std::string usageError(const std::string& problem);

    // What the user sees of an answer: the text for stdout, a one-line
    // message for stderr, and the exit status.
    struct Outcome {
        int status = 0;
        std::string out;
        std::string err;
    };
    // The running program's answer line to a command. An answer that is not
    // what the command expects, in form or in any member, gives kExitRefused
    // and a sentence saying what was wrong.
    static Outcome present(const Parsed& command, const std::string& answer);
    // No program runs on this display to take the command.
    static Outcome nobodyRuns(const Parsed& command, const std::string& display);
    // The program did not answer, or the answer did not arrive.
    static Outcome noAnswer(const Parsed& command, const std::string& why);

    static constexpr int kExitUsage = 2;
    static constexpr int kExitRefused = 5;     // the running program did not take the command
    static constexpr int kExitNotRunning = 6;  // no loftwing runs on this display
    static constexpr int kExitNoWindow = 7;    // --toggle, --pin, --unpin, a command on one copy: no window to act on
};

}  // namespace loftwing
