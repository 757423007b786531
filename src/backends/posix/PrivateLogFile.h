#pragma once

#include "platform/base/LogFile.h"

#include <functional>
#include <optional>
#include <string>

namespace loftwing {

// The debug log's file, kept where no one else can reach it: the folders
// below the location's base are checked as PrivateFolder says (no links
// followed, the user's, the program's own at 0700); the file is opened in the
// last one without following a link, not blocking, and written only when it
// is a regular file of the user (0600). Each line is its own
// open+write+close.
class PrivateLogFile : public LogFile {
public:
    // Where the log goes: the file at base/below. The base is the user's
    // choice (a state folder, the home) and is used as it is; every
    // component of below is checked. A plain path means the file in its
    // folder.
    struct Location {
        std::string base;
        std::string below;
        Location(std::string base_, std::string below_) : base(std::move(base_)), below(std::move(below_)) {}
        Location(const std::string& path);  // NOLINT: a path converts
        std::string path() const { return base + "/" + below; }
    };
    using PathProvider = std::function<Location()>;

    // The path is asked for once, at the first line.
    explicit PrivateLogFile(PathProvider path) : pathProvider_(std::move(path)) {}

    void append(std::string_view line) override;

    // $XDG_STATE_HOME/loftwing/loftwing.log, or ~/.local/state/loftwing/loftwing.log.
    static Location standardLocation();
    static std::string standardPath() { return standardLocation().path(); }
    // <home>/Library/Logs/Loftwing/loftwing.log, the layout of the simulated desktop.
    static Location libraryLayoutLocation(const std::string& home) {
        return {home, "Library/Logs/Loftwing/loftwing.log"};
    }
    static std::string libraryLayoutPath(const std::string& home) { return libraryLayoutLocation(home).path(); }

private:
    // The log file opened for appending, or -1 when it must not be written.
    static int open(const Location& location);

    PathProvider pathProvider_;
    std::optional<Location> location_;  // touched by append only
};

}  // namespace loftwing
