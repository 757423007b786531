#pragma once

#include "loftwing/app/Preferences.h"
#include "platform/base/Defaults.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/LogFile.h"
#include "platform/base/SerialQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace loftwing {

// The debug log. Switched by the boolean preference "debugLogging", read at
// every call before the message is built. Each line is "time stamp, two
// spaces, message, line feed"; lines are appended to the log file in order on
// one serial queue. The message is kept to one line: control characters (C0,
// DEL, C1, the Unicode line separators) and bytes that are not UTF-8 are
// written as escapes, so outside text such as a window title cannot forge a
// line or send escapes to a terminal. A line that cannot be written is
// dropped; the file keeps the log from anyone else.
class DebugLog final : public DiagnosticLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The file must outlive the log.
    DebugLog(Defaults& defaults, QueueFactory& queues, LogFile& file, WallClock clock = nullptr);

    bool isEnabled() const override { return defaults_.boolForKey(PreferenceKey::debugLogging); }

    // Time stamp "yyyy-MM-dd HH:mm:ss.SSS" in local time.
    std::string timeStamp() const;
    // The message as it goes into a line: one line, escapes for the rest.
    static std::string oneLine(std::string_view message);

private:
    void write(const std::string& message) override;

    Defaults& defaults_;
    QueueFactory& queues_;
    LogFile& file_;  // appended to on the queue only
    WallClock clock_;
    std::once_flag queueOnce_;
    // "loftwingapp.floating.log", made on first use. Declared last so that it is
    // destroyed (and drained) before the members its tasks use.
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace loftwing
