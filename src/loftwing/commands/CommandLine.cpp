#include "loftwing/commands/CommandLine.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <map>

namespace loftwing {

namespace {

// The commands for the running program: option and request word.
const std::map<std::string, std::string>& commandOptions() {
    static const std::map<std::string, std::string> options = {
        {"--toggle", "toggle"},     {"--unpin-all", "unpin-all"}, {"--list", "list"},
        {"--settings", "settings"}, {"--about", "about"},         {"--quit", "quit"},
    };
    return options;
}

// One field of a list line: tabs and line breaks would split it.
std::string field(const nlohmann::json& value) {
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

std::string listLines(const nlohmann::json& entries) {
    std::string out;
    for (const nlohmann::json& e : entries) {
        if (e.contains("more")) {
            out += "(and " + std::to_string(e.value("more", 0)) + " more)\n";
            continue;
        }
        char id[32];
        std::snprintf(id, sizeof id, "0x%08" PRIx32, e.value("window", std::uint32_t{0}));
        out += std::string(id) + "\t" + field(e.value("owner", nlohmann::json())) + "\t" +
               field(e.value("title", nlohmann::json())) + "\n";
    }
    return out;
}

}  // namespace

CommandLine::Parsed CommandLine::parse(const std::vector<std::string>& arguments) {
    Parsed p;
    auto usage = [&](const std::string& problem) {
        Parsed bad;
        bad.action = Action::Usage;
        bad.problem = problem;
        return bad;
    };
    for (const std::string& a : arguments) {
        if (a == "--version") return Parsed{Action::Version, a, "", false, ""};
        if (a == "--help" || a == "-h") return Parsed{Action::Help, a, "", false, ""};
        if (a == "--json") {
            p.json = true;
            continue;
        }
        const auto command = commandOptions().find(a);
        if (command == commandOptions().end()) return usage("unknown argument \"" + a + "\"");
        if (p.action == Action::Command) return usage("one command at a time (" + p.option + " and " + a + ")");
        p.action = Action::Command;
        p.option = a;
        p.request = command->second;
    }
    if (p.json && p.request != "list") return usage("--json goes with --list");
    return p;
}

void CommandLine::printUsage(std::FILE* to) {
    std::fputs("Usage: loftwing [--toggle | --unpin-all | --list [--json] | --settings | --about | --quit]\n"
               "       loftwing --version | --help\n"
               "\n"
               "Pins a window of another application as a floating copy that stays on top.\n"
               "Runs on the X11 display named by $DISPLAY, with an EWMH window manager;\n"
               "ends on SIGINT or SIGTERM. Started again on the same display, it asks the\n"
               "running one to show its tray icon again and ends.\n"
               "\n"
               "Commands for the loftwing that runs on this display:\n"
               "  --toggle      pin or unpin the front window, as the shortcut does\n"
               "  --unpin-all   unpin every window\n"
               "  --list        the pinned windows, one a line: window id, owner, title\n"
               "  --json        with --list: a JSON array of {window, pid, owner, title}\n"
               "  --settings    open the settings window\n"
               "  --about       open the About window\n"
               "  --quit        unpin every window and quit\n",
               to);
}

CommandLine::Outcome CommandLine::present(const Parsed& command, const std::string& answer) {
    if (answer == "ok" && command.request != "list") return {};
    if (command.request == "list" && answer.starts_with("ok ")) {
        const nlohmann::json entries = nlohmann::json::parse(answer.substr(3), nullptr, false);
        if (entries.is_array()) {
            if (command.json)
                return {0, entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", ""};
            return {0, listLines(entries), ""};
        }
    }
    const std::string why = answer.starts_with("error: ") ? answer.substr(7) : "it answered \"" + answer + "\"";
    return {kExitRefused, "", "loftwing: the running loftwing did not take " + command.option + ": " + why + "\n"};
}

CommandLine::Outcome CommandLine::nobodyRuns(const Parsed& command, const std::string& display) {
    if (display.empty())
        return {kExitNotRunning, "",
                "loftwing: DISPLAY is unset, so no loftwing runs here to take " + command.option + "\n"};
    return {kExitNotRunning, "",
            "loftwing: no loftwing runs on display " + display + " to take " + command.option +
                "; start loftwing first\n"};
}

CommandLine::Outcome CommandLine::noAnswer(const Parsed& command, const std::string& why) {
    return {kExitRefused, "", "loftwing: the running loftwing did not answer " + command.option + ": " + why + "\n"};
}

}  // namespace loftwing
