// Translates the man page with a gettext catalogue, the way the build makes
// the man page of each language that has a resources/locale/<lang>/loftwing-man.po.
//
//   translate-man-page TEMPLATE LOCALEDIR LANG OUTPUT   the translated page
//   translate-man-page --check TEMPLATE LOCALEDIR LANG  lists the units without an entry
//   translate-man-page --pot TEMPLATE                   a template catalogue of every unit
//
// A unit is a structural request with arguments (.TH, .SH, .SS ...: the whole
// line), or a run of the lines between structural requests (text and font
// requests such as .B and .BR, joined by line breaks). A unit without an
// entry stays as it is.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <libintl.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kDomain = "loftwing-man";

bool structural(const std::string& line) {
    static const std::set<std::string> requests = {".TH", ".SH", ".SS", ".TP", ".PP", ".LP", ".P",
                                                   ".IP", ".br", ".sp", ".RS", ".RE", ".HP"};
    if (line.empty() || line[0] != '.') return false;
    return requests.count(line.substr(0, line.find(' '))) != 0;
}

// Each unit with a flag: true for translatable text, false for a line kept as is.
std::vector<std::pair<bool, std::string>> units(std::istream& in) {
    std::vector<std::pair<bool, std::string>> out;
    std::string block;
    bool open = false;
    auto flush = [&] {
        if (open) out.emplace_back(true, block);
        block.clear();
        open = false;
    };
    for (std::string line; std::getline(in, line);) {
        if (structural(line)) {
            flush();
            out.emplace_back(line.find(' ') != std::string::npos, line);
            continue;
        }
        block += (open ? "\n" : "") + line;
        open = true;
    }
    flush();
    return out;
}

std::string poString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n\"\n\"";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

int usage() {
    std::fputs("usage: translate-man-page [--check] TEMPLATE LOCALEDIR LANG [OUTPUT] | --pot TEMPLATE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool pot = !args.empty() && args[0] == "--pot";
    const bool check = !args.empty() && args[0] == "--check";
    if (pot || check) args.erase(args.begin());
    if (pot ? args.size() != 1 : (check ? args.size() != 3 : args.size() != 4)) return usage();
    std::ifstream in(args[0]);
    if (!in) {
        std::cerr << "translate-man-page: cannot read " << args[0] << "\n";
        return 1;
    }
    const auto all = units(in);
    if (pot) {
        std::cout << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
        std::set<std::string> seen;
        for (const auto& [translatable, text] : all)
            if (translatable && seen.insert(text).second)
                std::cout << "\nmsgid " << poString(text) << "\nmsgstr \"\"\n";
        return 0;
    }
    // The catalogue of LANG, whatever locales the machine has: gettext
    // honours LANGUAGE under C.UTF-8.
    setenv("LANGUAGE", args[2].c_str(), 1);
    if (!std::setlocale(LC_ALL, "C.UTF-8")) {
        std::cerr << "translate-man-page: no C.UTF-8 locale\n";
        return 1;
    }
    bindtextdomain(kDomain, args[1].c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    std::string page;
    std::set<std::string> missing;
    for (const auto& [translatable, text] : all) {
        const char* found = translatable ? dgettext(kDomain, text.c_str()) : text.c_str();
        if (translatable && found == text.c_str()) missing.insert(text);
        page += std::string(found) + "\n";
    }
    if (check) {
        for (const std::string& text : missing)
            std::cout << "no " << args[2] << " entry for: " << poString(text) << "\n";
        return missing.empty() ? 0 : 1;
    }
    std::ofstream out(args[3]);
    out << page;
    return out ? 0 : 1;
}
