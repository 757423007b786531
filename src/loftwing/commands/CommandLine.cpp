#include "loftwing/commands/CommandLine.h"

#include "kestrin/L10n.h"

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

// One line for stderr: the program's name, then the (translated) sentence.
std::string message(const std::string& sentence) { return "loftwing: " + sentence + "\n"; }

std::string listLines(const nlohmann::json& entries) {
    std::string out;
    for (const nlohmann::json& e : entries) {
        if (e.contains("more")) {
            out += L10n::format("(e altre %d)", {std::int64_t{e.value("more", 0)}}) + "\n";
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
        if (command == commandOptions().end()) return usage(L10n::format("argomento sconosciuto \u00ab%@\u00bb", {a}));
        if (p.action == Action::Command)
            return usage(L10n::format("un comando alla volta (%1$@ e %2$@)", {p.option, a}));
        p.action = Action::Command;
        p.option = a;
        p.request = command->second;
    }
    if (p.json && p.request != "list") return usage(L10n::text("--json va con --list"));
    return p;
}

void CommandLine::printUsage(std::FILE* to) {
    // Each paragraph and each command's line is an entry of the texts' table.
    const std::vector<std::string> lines = {
        L10n::text("Uso: loftwing [--toggle | --unpin-all | --list [--json] | --settings | --about | --quit]\n"
                   "     loftwing --version | --help"),
        "",
        L10n::text("Fissa la finestra di un\u2019altra applicazione come copia flottante sempre in primo piano.\n"
                   "Funziona sul display X11 indicato da $DISPLAY, con un window manager EWMH;\n"
                   "termina con SIGINT o SIGTERM. Avviato di nuovo sullo stesso display, chiede a\n"
                   "quello in esecuzione di mostrare di nuovo la sua icona e termina."),
        "",
        L10n::text("Comandi per il loftwing in esecuzione su questo display:"),
        L10n::text("  --toggle      fissa o sblocca la finestra in primo piano, come la scorciatoia"),
        L10n::text("  --unpin-all   sblocca tutte le finestre"),
        L10n::text("  --list        le finestre fissate, una per riga: id della finestra, applicazione, titolo"),
        L10n::text("  --json        con --list: un array JSON di {window, pid, owner, title}"),
        L10n::text("  --settings    apre la finestra delle impostazioni"),
        L10n::text("  --about       apre la finestra Informazioni"),
        L10n::text("  --quit        sblocca tutte le finestre ed esce"),
    };
    for (const std::string& line : lines) std::fprintf(to, "%s\n", line.c_str());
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
    const std::string why = answer.starts_with("error: ") ? answer.substr(7)
                                                          : L10n::format("ha risposto \u00ab%@\u00bb", {answer});
    return {kExitRefused, "",
            message(L10n::format("il loftwing in esecuzione non ha accettato %1$@: %2$@", {command.option, why}))};
}

CommandLine::Outcome CommandLine::nobodyRuns(const Parsed& command, const std::string& display) {
    if (display.empty())
        return {kExitNotRunning, "",
                message(L10n::format(
                    "DISPLAY non \u00e8 impostata, quindi qui non c\u2019\u00e8 un loftwing che accetti %@",
                    {command.option}))};
    return {kExitNotRunning, "",
            message(
                L10n::format("nessun loftwing \u00e8 in esecuzione sul display %1$@ per accettare %2$@; avvia prima "
                             "loftwing",
                             {display, command.option}))};
}

CommandLine::Outcome CommandLine::noAnswer(const Parsed& command, const std::string& why) {
    return {kExitRefused, "",
            message(L10n::format("il loftwing in esecuzione non ha risposto a %1$@: %2$@", {command.option, why}))};
}

}  // namespace loftwing
