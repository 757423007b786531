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
#include <type_traits>

namespace loftwing {

// The debug log. Switched by the boolean preference "debugLogging", read at
// every call before the message is built. Each line is "time stamp, two
// spaces, message, line feed"; lines are written in order on one serial queue,
// each with its own open(O_APPEND|O_NOFOLLOW)+write+close, so a symbolic link
// at the log path is never followed. A line that cannot be written is dropped.
class DebugLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using PathProvider = std::function<std::string()>;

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
    // The file; computed on the first write.
    std::string logPath();

    // $XDG_STATE_HOME/loftwing/loftwing.log, or ~/.local/state/loftwing/loftwing.log.
    static std::string standardPath();
    // <home>/Library/Logs/Loftwing/loftwing.log, the layout of the simulated desktop.
    static std::string libraryLayoutPath(const std::string& home);

private:
    void write(std::string message);

    Defaults& defaults_;
    QueueFactory& queues_;
    PathProvider pathProvider_;
    WallClock clock_;
    std::optional<std::string> path_;  // touched on the queue only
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
