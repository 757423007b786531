// Fuzzes how the command line reads the running program's answers: any bytes
// as the answer line to any command.
//
// Besides what the sanitizers catch (crashes, uncaught exceptions, overflows,
// undefined behaviour such as an out-of-range number converted), it checks
// what a user relies on:
// - the status is 0, 5 (a malformed answer, or a refusal) or 7 (no window);
// - a refusal or malformed answer says so in one line on stderr, and nothing
//   on stdout;
// - what --list prints holds no control character but the tab between the
//   fields and the newline ending each line, and what --list --json prints
//   is one line of JSON with no control character raw.
#include "loftwing/commands/CommandLine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using loftwing::CommandLine;

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "command_answers_fuzzer: %s\n", what);
    std::abort();
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// No C0 control but tab and newline, no DEL, no C1 control in UTF-8.
bool noRawControls(const std::string& text, bool tabs) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (tabs && c == '\t')) continue;
        if (c < 0x20 || c == 0x7f) return false;
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next < 0xa0) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    static const std::vector<CommandLine::Parsed> commands = {
        CommandLine::parse({"--list"}), CommandLine::parse({"--list", "--json"}), CommandLine::parse({"--toggle"}),
        CommandLine::parse({"--pin"}),  CommandLine::parse({"--unpin"}),          CommandLine::parse({"--quit"}),
    };
    for (const CommandLine::Parsed& command : commands) {
        const CommandLine::Outcome o = CommandLine::present(command, answer);
        check(o.status == 0 || o.status == CommandLine::kExitRefused || o.status == CommandLine::kExitNoWindow,
              "a status that is not 0, 5 or 7");
        if (o.status != 0) {
            check(o.out.empty(), "text on stdout with a failure");
            check(oneLine(o.err), "a failure that is not one line");
            continue;
        }
        check(o.err.empty(), "text on stderr with success");
        if (command.request == "list" && command.json) {
            check(oneLine(o.out), "--list --json is not one line");
            check(noRawControls(o.out, false), "--list --json shows a control character raw");
            check(!nlohmann::json::parse(o.out, nullptr, false).is_discarded(), "--list --json is not JSON");
        } else if (command.request == "list") {
            check(noRawControls(o.out, true), "--list shows a control character raw");
            check(o.out.empty() || o.out.back() == '\n', "--list ends without a newline");
        } else if (command.request != "quit") {
            check(oneLine(o.out), "a pin command's line is not one line");
            check(noRawControls(o.out, false), "a pin command shows a control character raw");
        }
    }
    return 0;
}
