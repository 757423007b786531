#include "loftwing/app/DebugLog.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace loftwing {

DebugLog::DebugLog(Defaults& defaults, QueueFactory& queues, LogFile& file, WallClock clock)
    : defaults_(defaults), queues_(queues), file_(file), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

std::string DebugLog::timeStamp() const {
    using namespace std::chrono;
    const auto t = clock_();
    const auto secs = time_point_cast<seconds>(t);
    auto ms = duration_cast<milliseconds>(t - secs).count();
    if (ms < 0) ms += 1000;  // instants before 1970 round towards the earlier second
    std::time_t tt = system_clock::to_time_t(secs);
    if (t < secs) --tt;
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::string DebugLog::oneLine(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    char escape[12];
    for (std::size_t i = 0; i < message.size();) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c < 0x80) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7f) {
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // One character (four bytes at most) as ICU reads UTF-8: overlong
        // forms, surrogates and anything past U+10FFFF are not UTF-8.
        const auto available = static_cast<std::int32_t>(std::min<std::size_t>(message.size() - i, 4));
        std::int32_t next = 0;
        UChar32 u = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(message.data() + i), next, available, u);
        if (u < 0) {  // not UTF-8: the byte itself
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            ++i;
            continue;
        }
        if (u < 0xa0 || u == 0x2028 || u == 0x2029) {  // C1 controls, line and paragraph separators
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
            out += escape;
        } else {
            out.append(message.data() + i, static_cast<std::size_t>(next));
        }
        i += static_cast<std::size_t>(next);
    }
    return out;
}

void DebugLog::write(const std::string& message) {
    std::string line = timeStamp() + "  " + oneLine(message) + "\n";
    std::call_once(queueOnce_, [this] { queue_ = queues_.makeSerialQueue(QueueKind::Log); });
    queue_->async([this, line = std::move(line)] { file_.append(line); });
}

}  // namespace loftwing
