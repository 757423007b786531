#include "backends/kde/permissions/KdeDesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace loftwing {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The program of an Exec line: its first word, quoted or not.
std::string programOf(const std::string& exec) {
    const std::string e = trimmed(exec);
    if (!e.empty() && e.front() == '"') {
        const auto end = e.find('"', 1);
        return end == std::string::npos ? e.substr(1) : e.substr(1, end - 1);
    }
    return e.substr(0, e.find_first_of(" \t"));
}

std::vector<std::string> listOf(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(',', start), value.size());
        if (std::string item = trimmed(value.substr(start, end - start)); !item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The [Desktop Entry] group's Exec and X-KDE-Wayland-Interfaces.
struct Entry {
    std::string exec;
    std::vector<std::string> interfaces;
};
std::optional<Entry> read(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    Entry entry;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string l = trimmed(line);
        if (l.empty() || l.front() == '#') continue;
        if (l.front() == '[') {
            inMainGroup = l == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = l.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(l.substr(0, equals)), value = trimmed(l.substr(equals + 1));
        if (key == "Exec") entry.exec = value;
        else if (key == "X-KDE-Wayland-Interfaces") entry.interfaces = listOf(value);
    }
    return entry;
}

}  // namespace

const std::vector<std::string>& KdeDesktopEntry::neededInterfaces() {
    static const std::vector<std::string> needed = {"org_kde_plasma_window_management", "zkde_screencast_unstable_v1"};
    return needed;
}

std::optional<KdeDesktopEntry::Found> KdeDesktopEntry::find(const std::string& program,
                                                            const std::vector<std::string>& dataFolders) {
    for (const std::string& folder : dataFolders) {
        std::error_code error;
        const std::filesystem::path applications = std::filesystem::path(folder) / "applications";
        if (!std::filesystem::is_directory(applications, error)) continue;
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 applications, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".desktop" && it->is_regular_file(error)) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::optional<Entry> entry = read(file);
            if (entry && programOf(entry->exec) == program) return Found{file.string(), entry->interfaces};
        }
    }
    return std::nullopt;
}

std::vector<std::string> KdeDesktopEntry::dataFolders() {
    std::vector<std::string> out;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home) out.emplace_back(home);
    else if (user && *user) out.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> KdeDesktopEntry::missing(const std::optional<Found>& entry) {
    std::vector<std::string> out;
    for (const std::string& needed : neededInterfaces())
        if (!entry || std::find(entry->interfaces.begin(), entry->interfaces.end(), needed) == entry->interfaces.end())
            out.push_back(needed);
    return out;
}

std::string KdeDesktopEntry::problem(const std::string& program, const std::optional<Found>& entry) {
    const std::vector<std::string> lacking = missing(entry);
    if (lacking.empty()) return {};
    std::string names;
    for (const std::string& n : lacking) names += (names.empty() ? "" : ",") + n;
    if (!entry)
        return "no desktop entry names " + program + " in its Exec, so KWin offers it none of " + names +
               "; install Loftwing's desktop entry, or write one with Exec=" + program +
               " and X-KDE-Wayland-Interfaces=" + names;
    return "the desktop entry " + entry->path + " does not list " + names +
           " in X-KDE-Wayland-Interfaces, so KWin does not offer them; add them there";
}

}  // namespace loftwing
