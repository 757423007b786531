#pragma once

#include "loftwing/Preferences.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace loftwing {

// The debug log. Switched by the boolean preference "debugLogging", read at
// every call before the message is built. Each line is "time stamp, two
// spaces, message, line feed"; lines are written in order on one serial queue,
// each with its own open+write+close. The message is kept to one line: control
// characters (C0, DEL, C1, the Unicode line separators) and bytes that are not
// UTF-8 are written as escapes, so outside text such as a window title cannot
// forge a line or send escapes to a terminal. A line that cannot be written
// is dropped.
//
// The log reaches no one else: the folders below the location's base are
// checked as PrivateFolder says (no links followed, the user's, the
// program's own at 0700); the file is opened in the last one without
// following a link, not blocking, and written only when it is a regular file
// of the user (0600).
class DebugLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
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

    DebugLog(Defaults& defaults, QueueFactory& queues, PathProvider path, WallClock clock = nullptr);

    bool isEnabled() const { return defaults_.boolForKey(PreferenceKey::debugLogging); }

    // Builds the message only when logging is on.
    template <class MakeMessage>
    void operator()(MakeMessage&& makeMessage) {
        if (!isEnabled()) return;
        if constexpr (std::is_convertible_v<MakeMessage, std::string>) {
            write(std::string(makeMessage));
        } else {
            write(std::string(makeMessage()));
        }
    }

    // Time stamp "yyyy-MM-dd HH:mm:ss.SSS" in local time.
    std::string timeStamp() const;
    // The message as it goes into a line: one line, escapes for the rest.
    static std::string oneLine(std::string_view message);

    // $XDG_STATE_HOME/loftwing/loftwing.log, or ~/.local/state/loftwing/loftwing.log.
    static Location standardLocation();
    static std::string standardPath() { return standardLocation().path(); }
    // <home>/Library/Logs/Loftwing/loftwing.log, the layout of the simulated desktop.
    static Location libraryLayoutLocation(const std::string& home) { return {home, "Library/Logs/Loftwing/loftwing.log"}; }
    static std::string libraryLayoutPath(const std::string& home) { return libraryLayoutLocation(home).path(); }

private:
    void write(const std::string& message);
    // The log file opened for appending, or -1 when it must not be written.
    static int openLogFile(const Location& location);

    Defaults& defaults_;
    QueueFactory& queues_;
    PathProvider pathProvider_;
    WallClock clock_;
    std::optional<Location> location_;  // touched on the queue only
    std::once_flag queueOnce_;
    // "loftwingapp.floating.log", made on first use. Declared last so that it is
    // destroyed (and drained) before the members its tasks use.
    std::shared_ptr<SerialQueue> queue_;
};

// wplog(log, [&] { return "message " + std::to_string(n); });
template <class MakeMessage>
void wplog(DebugLog& log, MakeMessage&& makeMessage) {
    log(std::forward<MakeMessage>(makeMessage));
}

}  // namespace loftwing
