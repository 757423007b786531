#pragma once

#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// What KWin reads before it offers its privileged protocols to a program:
// a desktop entry whose Exec names the program by its absolute path, and
// whose X-KDE-Wayland-Interfaces lists the protocols (comma separated). The
// first entry that names the program is the one that counts. This reads the
// entries as KWin's rule says, for the permission rows and for the sentence
// that names the fix when a protocol is not offered.
struct KdeDesktopEntry {
    // The protocols the copies need: the window list and the window streams.
    static const std::vector<std::string>& neededInterfaces();

    struct Found {
        std::string path;                     // the entry's file
        std::vector<std::string> interfaces;  // X-KDE-Wayland-Interfaces, in order
    };
    // The first entry under <folder>/applications (the folders in order,
    // each searched with its subfolders, by name) whose [Desktop Entry]
    // Exec's program is `program`; nothing when none is.
    static std::optional<Found> find(const std::string& program, const std::vector<std::string>& dataFolders);
    // The data folders in the XDG order: $XDG_DATA_HOME (else
    // ~/.local/share), then $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
    static std::vector<std::string> dataFolders();
    // The needed protocols the entry does not list: all of them without an entry.
    static std::vector<std::string> missing(const std::optional<Found>& entry);
    // For the debug log: what is missing and how to fix it; empty when nothing is.
    static std::string problem(const std::string& program, const std::optional<Found>& entry);
};

}  // namespace loftwing
