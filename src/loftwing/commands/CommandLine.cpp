#include "loftwing/commands/CommandLine.h"

#include "kestrin/L10n.h"
#include "loftwing/app/DebugLog.h"
#include "loftwing/overlay/OverlayCrop.h"
#include "loftwing/overlay/OverlayOptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace loftwing {

namespace {

// The commands for the running program: option and request word.
const std::map<std::string, std::string>& commandOptions() {
    static const std::map<std::string, std::string> options = {
        {"--toggle", "toggle"}, {"--pin", "pin"},           {"--unpin", "unpin"}, {"--unpin-all", "unpin-all"},
        {"--list", "list"},     {"--settings", "settings"}, {"--about", "about"}, {"--quit", "quit"},
    };
    return options;
}

// A whole number of at most `digits` digits, nothing else.
std::optional<int> smallNumber(const std::string& text, std::size_t digits) {
    if (text.empty() || text.size() > digits) return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The commands that act on one pinned copy: option, request word, which
// values it takes and what is said of a value it does not take.
struct CopyCommand {
    std::string request;
    std::function<bool(const std::string&)> accepts;
    std::function<std::string(const std::string&)> problem;
    // The value as it is sent, from one it accepts; none: as given.
    std::function<std::string(const std::string&)> normalized = nullptr;
};

const std::map<std::string, CopyCommand>& copyCommands() {
    static const std::map<std::string, CopyCommand> commands = {
        {"--opacity",
         {"opacity",
          [](const std::string& v) {
              const auto n = smallNumber(v, 3);
              return n && *n >= OverlayOptions::minimumOpacity && *n <= 100;
          },
          [](const std::string& v) {
              return L10n::format("--opacity vuole una percentuale da %1$d a 100, non «%2$@»",
                                  {std::int64_t{OverlayOptions::minimumOpacity}, v});
          }}},
        {"--click-through",
         {"click-through", [](const std::string& v) { return v == "on" || v == "off"; },
          [](const std::string& v) { return L10n::format("--click-through vuole on oppure off, non «%@»", {v}); }}},
        {"--crop",
         {"crop", [](const std::string& v) { return v == "none" || OverlayCrop::parse(v).has_value(); },
          [](const std::string& v) {
              return L10n::format("%1$@ vuole X,Y,W,H (numeri interi, W e H almeno 8) oppure none, non «%2$@»",
                                  {std::string("--crop"), v});
          },
          [](const std::string& v) { return v == "none" ? v : OverlayCrop::text(*OverlayCrop::parse(v)); }}},
    };
    return commands;
}

// The copy commands' options, for the sentence that says what --window goes with.
std::string copyCommandNames() {
    std::string names;
    for (const auto& [option, command] : copyCommands()) names += (names.empty() ? "" : ", ") + option;
    return names;
}

// One line for stderr: the program's name, then the (translated) sentence.
std::string message(const std::string& sentence) { return "loftwing: " + sentence + "\n"; }

bool isPinCommand(const std::string& request) { return request == "toggle" || request == "pin" || request == "unpin"; }
bool answersWithData(const std::string& request) {
    return request == "list" || request == "crop" || isPinCommand(request);
}

// A member that is a whole number in [0, max]: a JSON integer, never a
// fraction or an exponent form out of range.
std::optional<std::uint64_t> wholeNumber(const nlohmann::json& value, std::uint64_t max) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= max) return n;
    } else if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return n;
    }
    return std::nullopt;
}

// A region as the running program describes it, {"x", "y", "width",
// "height"} (OverlayCrop::describe); none when it is not one.
std::optional<Rect> regionIn(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    double v[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        if (!value.contains(keys[i]) || !value[keys[i]].is_number()) return std::nullopt;
        v[i] = value[keys[i]].get<double>();
    }
    const Rect r(v[0], v[1], v[2], v[3]);
    if (!OverlayCrop::usable(r)) return std::nullopt;
    return r;
}

// One checked entry of a list answer.
struct ListEntry {
    bool isMore = false;
    std::uint64_t more = 0;
    std::uint32_t window = 0;
    std::string owner;
    std::string title;
};

// Why an entry of a list answer is malformed: one of its members has a bad value.
std::string badMember(std::int64_t entry, const char* member) {
    return L10n::format("la voce %1$d ha un \u00ab%2$@\u00bb non valido", {entry, std::string(member)});
}

// One window's entry of a list answer, or why it is malformed.
std::optional<ListEntry> windowEntry(const nlohmann::json& e, std::int64_t entry, std::string& why) {
    const auto window = e.contains("window") ? wholeNumber(e["window"], std::numeric_limits<std::uint32_t>::max())
                                             : std::nullopt;
    if (!window) {
        why = L10n::format("la voce %d non ha il numero della finestra", {entry});
        return std::nullopt;
    }
    const auto pid = e.contains("pid") ? wholeNumber(e["pid"], std::numeric_limits<std::int32_t>::max()) : std::nullopt;
    if (!pid) {
        why = L10n::format("la voce %d non ha il numero del processo", {entry});
        return std::nullopt;
    }
    for (const char* member : {"owner", "title"}) {
        if (!e.contains(member) || !e[member].is_string()) {
            why = L10n::format("la voce %1$d non ha il testo \u00ab%2$@\u00bb", {entry, std::string(member)});
            return std::nullopt;
        }
    }
    // An older program sends none of these; a newer one null or a region for
    // the crop, a percentage and a boolean.
    if (e.contains("crop") && !e["crop"].is_null() && !regionIn(e["crop"])) {
        why = badMember(entry, "crop");
        return std::nullopt;
    }
    if (e.contains("opacity") && !wholeNumber(e["opacity"], 100)) {
        why = badMember(entry, "opacity");
        return std::nullopt;
    }
    if (e.contains("clickThrough") && !e["clickThrough"].is_boolean()) {
        why = badMember(entry, "clickThrough");
        return std::nullopt;
    }
    ListEntry checked;
    checked.window = static_cast<std::uint32_t>(*window);
    checked.owner = e["owner"].get<std::string>();
    checked.title = e["title"].get<std::string>();
    return checked;
}

// The entries of a list answer's array, or why it is malformed.
std::optional<std::vector<ListEntry>> checkedEntries(const nlohmann::json& entries, std::string& why) {
    if (!entries.is_array()) {
        why = L10n::text("non \u00e8 un array JSON");
        return std::nullopt;
    }
    std::vector<ListEntry> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& e = entries[i];
        const auto entry = static_cast<std::int64_t>(i + 1);
        if (!e.is_object()) {
            why = L10n::format("la voce %d non \u00e8 un oggetto", {entry});
            return std::nullopt;
        }
        if (e.contains("more")) {
            const auto more = wholeNumber(e["more"], std::numeric_limits<std::uint32_t>::max());
            if (!more || i + 1 != entries.size()) {
                why = badMember(entry, "more");
                return std::nullopt;
            }
            ListEntry last;
            last.isMore = true;
            last.more = *more;
            out.push_back(last);
            continue;
        }
        const auto checked = windowEntry(e, entry, why);
        if (!checked) return std::nullopt;
        out.push_back(*checked);
    }
    return out;
}

// One field of a list line: a line of its own, with the controls escaped,
// so that neither tabs nor a terminal's control sequences get through.
std::string field(const std::string& text) { return DebugLog::oneLine(text); }

std::string listLines(const std::vector<ListEntry>& entries) {
    std::string out;
    for (const ListEntry& e : entries) {
        if (e.isMore) {
            out += L10n::format("(e altre %d)", {static_cast<std::int64_t>(e.more)}) + "\n";
            continue;
        }
        char id[32];
        std::snprintf(id, sizeof id, "0x%08" PRIx32, e.window);
        out += std::string(id) + "\t" + field(e.owner) + "\t" + field(e.title) + "\n";
    }
    return out;
}

// The answer as one JSON line for the user: the same values, but with DEL
// and the C1 controls (which JSON lets through raw) escaped as well, so that a title
// cannot drive the terminal that shows it.
std::string jsonLine(const nlohmann::json& data) {
    const std::string raw = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
        char escape[8];
        if (c == 0x7f) {
            out += "\\u007f";
        } else if (c == 0xc2 && next >= 0x80 && next < 0xa0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", next);
            out += escape;
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

CommandLine::Outcome malformed(const CommandLine::Parsed& command, const std::string& why) {
    return {CommandLine::kExitRefused, "",
            message(L10n::format("il loftwing in esecuzione ha dato una risposta malformata a %1$@: %2$@",
                                 {command.option, why}))};
}

// "ok {"done": "pinned" | "unpinned" | "none", "name": text}": one line of what was done.
CommandLine::Outcome pinOutcome(const CommandLine::Parsed& command, const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("done") || !answer["done"].is_string())
        return malformed(command, L10n::text("manca il membro \u00abdone\u00bb"));
    const std::string done = answer["done"].get<std::string>();
    if (done == "none") {
        const std::string line = command.request == "unpin" ? L10n::text("Nessuna finestra fissata in primo piano")
                                                            : L10n::text("Nessuna finestra da fissare");
        return {CommandLine::kExitNoWindow, "", line + "\n"};
    }
    if (!answer.contains("name") || !answer["name"].is_string())
        return malformed(command, L10n::text("manca il nome della finestra"));
    const std::string name = DebugLog::oneLine(answer["name"].get<std::string>());
    if (done == "pinned") return {0, L10n::format("Fissata «%@»", {name}) + "\n", ""};
    if (done == "unpinned") return {0, L10n::format("Sbloccata «%@»", {name}) + "\n", ""};
    return malformed(command, L10n::format("\u00abdone\u00bb vale \u00ab%@\u00bb", {DebugLog::oneLine(done)}));
}

// A command on one copy found no copy: the one --window names, or any.
CommandLine::Outcome noCopyOutcome(const CommandLine::Parsed& command) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%08" PRIx32, command.window.value_or(0));
    const std::string line = command.window ? L10n::format("Nessuna finestra fissata con id %@", {std::string(id)})
                                            : L10n::text("Nessuna finestra fissata");
    return {CommandLine::kExitNoWindow, "", line + "\n"};
}

// "ok {"done": "set" | "none", "window": number, "name": text}": what a
// command on one copy did, in one line.
CommandLine::Outcome copyOutcome(const CommandLine::Parsed& command, const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("done") || !answer["done"].is_string())
        return malformed(command, "no \"done\" member");
    const std::string done = answer["done"].get<std::string>();
    if (done == "none") return noCopyOutcome(command);
    if (done != "set") return malformed(command, "\"done\" is \"" + DebugLog::oneLine(done) + "\"");
    if (!answer.contains("name") || !answer["name"].is_string()) return malformed(command, "no window name");
    const std::string name = DebugLog::oneLine(answer["name"].get<std::string>());
    if (command.request == "opacity")
        return {0, L10n::format("Opacit\u00e0 di «%1$@»: %2$@%%", {name, command.value}) + "\n", ""};
    if (command.request == "click-through")
        return {0,
                (command.value == "on" ? L10n::format("«%@» lascia passare i clic", {name})
                                       : L10n::format("«%@» riceve di nuovo i clic", {name})) +
                    "\n",
                ""};
    return {0, "", ""};
}

// "ok {"done": "cropped" | "whole" | "none", "name": text, "crop": region}":
// one line of what was done.
CommandLine::Outcome cropOutcome(const CommandLine::Parsed& command, const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("done") || !answer["done"].is_string())
        return malformed(command, "no \"done\" member");
    const std::string done = answer["done"].get<std::string>();
    if (done == "none") return noCopyOutcome(command);
    if (!answer.contains("name") || !answer["name"].is_string()) return malformed(command, "no window name");
    const std::string name = DebugLog::oneLine(answer["name"].get<std::string>());
    if (done == "whole") return {0, L10n::format("«%@» mostra tutta la finestra", {name}) + "\n", ""};
    if (done != "cropped") return malformed(command, "\"done\" is \"" + DebugLog::oneLine(done) + "\"");
    const auto region = answer.contains("crop") ? regionIn(answer["crop"]) : std::nullopt;
    if (!region) return malformed(command, "no region");
    return {0, L10n::format("«%1$@» mostra solo %2$@", {name, OverlayCrop::text(*region)}) + "\n", ""};
}

}  // namespace

namespace {

// Takes the options that take a value (a command on one copy, --window) out
// of the arguments, each with the argument after it or after its "=", into
// values; the rest go to arguments as they are, the taken ones by their
// name. The problem, or empty.
std::string takeValues(const std::vector<std::string>& given, std::vector<std::string>& arguments,
                       std::map<std::string, std::string>& values) {
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& a = given[i];
        const std::size_t equals = a.find('=');
        const std::string name = a.substr(0, equals);
        if (name != "--window" && !CommandLine::isCopyCommand(name)) {
            arguments.push_back(a);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) value = a.substr(equals + 1);
        else if (i + 1 < given.size()) value = given[++i];
        else return L10n::format("%@ vuole un valore", {name});
        if (!values.emplace(name, value).second) return L10n::format("%@ dato due volte", {name});
        arguments.push_back(name);
    }
    return {};
}

// Every argument known and none repeated (-h counts as --help): the names
// seen, or the problem.
std::string checkNames(const std::vector<std::string>& arguments, std::set<std::string>& seen) {
    const auto known = [](const std::string& a) {
        return a == "--version" || a == "--help" || a == "-h" || a == "--json" || a == "--window" ||
               commandOptions().contains(a) || CommandLine::isCopyCommand(a);
    };
    for (const std::string& a : arguments)
        if (!known(a)) return L10n::format("argomento sconosciuto «%@»", {DebugLog::oneLine(a)});
    for (const std::string& a : arguments) {
        const std::string name = a == "-h" ? "--help" : a;
        if (!seen.insert(name).second) return L10n::format("%@ dato due volte", {name});
    }
    return {};
}

// A command on one copy's value and --window, checked into p: the problem, or empty.
std::string takeCopyValues(CommandLine::Parsed& p, const std::map<std::string, std::string>& values) {
    if (values.contains("--window")) {
        if (!CommandLine::isCopyCommand(p.option)) return L10n::format("--window va con %@", {copyCommandNames()});
        p.window = CommandLine::windowNumber(values.at("--window"));
        if (!p.window)
            return L10n::format("--window vuole l\u2019id di una finestra come lo mostra --list, non «%@»",
                                {DebugLog::oneLine(values.at("--window"))});
    }
    if (!CommandLine::isCopyCommand(p.option)) return {};
    const CopyCommand& command = copyCommands().at(p.option);
    p.value = values.at(p.option);
    if (!command.accepts(p.value)) return command.problem(DebugLog::oneLine(p.value));
    if (command.normalized) p.value = command.normalized(p.value);
    return {};
}

}  // namespace

CommandLine::Parsed CommandLine::parse(const std::vector<std::string>& given) {
    auto usage = [](const std::string& problem) {
        Parsed bad;
        bad.action = Action::Usage;
        bad.problem = problem;
        return bad;
    };
    // The options that take a value are taken out first; what is left is
    // looked at as a whole before any of it is acted on, so that the order
    // of the options changes nothing.
    std::vector<std::string> arguments;
    std::map<std::string, std::string> values;
    if (std::string problem = takeValues(given, arguments, values); !problem.empty()) return usage(problem);
    std::set<std::string> seen;
    if (std::string problem = checkNames(arguments, seen); !problem.empty()) return usage(problem);

    Parsed p;
    std::vector<std::string> commands;
    for (const std::string& a : arguments) {
        if (a == "--json") p.json = true;
        else if (commandOptions().contains(a) || isCopyCommand(a)) commands.push_back(a);
    }
    const bool version = seen.contains("--version"), help = seen.contains("--help");
    if (version || help) {
        const std::string alone = version ? "--version" : "--help";
        if (arguments.size() > 1) return usage(L10n::format("%@ va dato da solo", {alone}));
        return Parsed{version ? Action::Version : Action::Help, arguments.front(), "", false, "", "", std::nullopt};
    }
    if (commands.size() > 1) {
        std::sort(commands.begin(), commands.end());
        return usage(L10n::format("un comando alla volta (%1$@ e %2$@)", {commands[0], commands[1]}));
    }
    if (!commands.empty()) {
        p.action = Action::Command;
        p.option = commands.front();
        p.request = isCopyCommand(p.option) ? copyCommands().at(p.option).request : commandOptions().at(p.option);
    }
    if (p.json && p.request != "list") return usage(L10n::text("--json va con --list"));
    if (std::string problem = takeCopyValues(p, values); !problem.empty()) return usage(problem);
    return p;
}

bool CommandLine::isCopyCommand(const std::string& option) { return copyCommands().contains(option); }

std::optional<std::uint32_t> CommandLine::windowNumber(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (n == 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

std::string CommandLine::Parsed::line() const {
    std::string out = request;
    if (!isCopyCommand(option)) return out;
    out += " " + value;
    if (window) out += " window=" + std::to_string(*window);
    return out;
}

std::string CommandLine::usageError(const std::string& problem) {
    return message(problem) + L10n::text("Prova «loftwing --help» per sapere come si usa.") + "\n";
}

void CommandLine::printUsage(std::FILE* to) {
    // Each paragraph and each command's line is an entry of the texts' table.
    const std::vector<std::string> lines = {
        L10n::text("Uso: loftwing [--toggle | --pin | --unpin | --unpin-all | --list [--json] |\n"
                   "               --settings | --about | --quit]\n"
                   "     loftwing [--window ID] (--crop X,Y,W,H | --crop none |\n"
                   "               --opacity PERCENTUALE | --click-through on|off)\n"
                   "     loftwing --version | --help"),
        "",
        L10n::text("Fissa la finestra di un\u2019altra applicazione come copia flottante sempre in primo piano.\n"
                   "Funziona sul display X11 indicato da $DISPLAY, con un window manager EWMH;\n"
                   "termina con SIGINT o SIGTERM. Avviato di nuovo sullo stesso display, chiede a\n"
                   "quello in esecuzione di mostrare di nuovo la sua icona e termina."),
        "",
        L10n::text("Comandi per il loftwing in esecuzione su questo display:"),
        L10n::text("  --toggle      fissa o sblocca la finestra in primo piano, come la scorciatoia:\n"
                   "                mentre \u00e8 fissata una sola finestra, sblocca quella anche\n"
                   "                quando in primo piano c\u2019\u00e8 un\u2019altra finestra"),
        L10n::text("  --pin         fissa la finestra in primo piano, qualunque altra sia fissata"),
        L10n::text("  --unpin       sblocca la finestra in primo piano"),
        L10n::text("  --unpin-all   sblocca tutte le finestre"),
        L10n::text("  --list        le finestre fissate, una per riga: id della finestra, applicazione, titolo"),
        L10n::text("  --crop X,Y,W,H\n"
                   "                la copia della finestra fissata per ultima ne mostra solo\n"
                   "                quella parte (in punti dal suo angolo in alto a sinistra,\n"
                   "                numeri interi); --crop none la mostra di nuovo tutta"),
        L10n::text("  --opacity N   la copia della finestra fissata per ultima con l\u2019opacit\u00e0 N per\n"
                   "                cento (da 10 a 100)"),
        L10n::text("  --click-through on|off\n"
                   "                i clic e la rotella attraversano la copia della finestra\n"
                   "                fissata per ultima fino a ci\u00f2 che le sta sotto (on), o no (off)"),
        L10n::text("  --window ID   con --crop, --opacity o --click-through: la copia di questa\n"
                   "                finestra, con l\u2019id come lo mostra --list, invece di quella\n"
                   "                fissata per ultima"),
        L10n::text("  --json        con --list: un array JSON di {window, pid, owner, title, crop,\n"
                   "                opacity, clickThrough}"),
        L10n::text("  --settings    apre la finestra delle impostazioni"),
        L10n::text("  --about       apre la finestra Informazioni"),
        L10n::text("  --quit        sblocca tutte le finestre ed esce"),
        L10n::text("--toggle, --pin, --unpin, --crop, --opacity e --click-through dicono in una riga\n"
                   "che cosa hanno fatto; escono con lo stato 7 quando non c\u2019era nessuna finestra su\n"
                   "cui agire."),
    };
    for (const std::string& line : lines) std::fprintf(to, "%s\n", line.c_str());
}

CommandLine::Outcome CommandLine::present(const Parsed& command, const std::string& answer) {
    if (answer.starts_with("error: ")) {
        return {kExitRefused, "",
                message(L10n::format("il loftwing in esecuzione non ha accettato %1$@: %2$@",
                                     {command.option, DebugLog::oneLine(answer.substr(7))}))};
    }
    const bool withData = answersWithData(command.request) || isCopyCommand(command.option);
    if (!withData) {
        if (answer == "ok") return {};
        return malformed(command, L10n::format("ha risposto «%@»", {DebugLog::oneLine(answer)}));
    }
    if (!answer.starts_with("ok "))
        return malformed(command, L10n::format("ha risposto «%@»", {DebugLog::oneLine(answer)}));
    const nlohmann::json data = nlohmann::json::parse(answer.substr(3), nullptr, false);
    if (data.is_discarded()) return malformed(command, L10n::text("non \u00e8 JSON"));
    if (isPinCommand(command.request)) return pinOutcome(command, data);
    if (command.request == "crop") return cropOutcome(command, data);
    if (isCopyCommand(command.option)) return copyOutcome(command, data);

    std::string why;
    const auto entries = checkedEntries(data, why);
    if (!entries) return malformed(command, why);
    if (command.json) return {0, jsonLine(data) + "\n", ""};
    return {0, listLines(*entries), ""};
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
