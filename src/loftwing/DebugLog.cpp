#include "loftwing/DebugLog.h"

#include "platform/PrivateFolder.h"
#include "platform/UserFolders.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

DebugLog::DebugLog(Defaults& defaults, QueueFactory& queues, PathProvider path, WallClock clock)
    : defaults_(defaults), queues_(queues), pathProvider_(std::move(path)), clock_(std::move(clock)) {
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
    std::tm tm {};
    localtime_r(&tt, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

DebugLog::Location::Location(const std::string& path) {
    const auto slash = path.rfind('/');
    base = slash == std::string::npos ? std::string() : path.substr(0, slash);
    below = slash == std::string::npos ? path : path.substr(slash + 1);
}

DebugLog::Location DebugLog::standardLocation() { return {UserFolders::stateHome(), "loftwing/loftwing.log"}; }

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
        const gunichar u = g_utf8_get_char_validated(message.data() + i, static_cast<gssize>(message.size() - i));
        if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) {  // not UTF-8: the byte itself
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            ++i;
            continue;
        }
        const auto length = static_cast<std::size_t>(g_unichar_to_utf8(u, nullptr));
        if (u < 0xa0 || u == 0x2028 || u == 0x2029) {  // C1 controls, line and paragraph separators
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
            out += escape;
        } else {
            out.append(message.data() + i, length);
        }
        i += length;
    }
    return out;
}

int DebugLog::openLogFile(const Location& location) {
    const auto slash = location.below.rfind('/');
    const std::string_view folders =
        slash == std::string::npos ? std::string_view() : std::string_view(location.below).substr(0, slash);
    const std::string name = slash == std::string::npos ? location.below : location.below.substr(slash + 1);
    const int dir = PrivateFolder::open(location.base, folders);
    if (dir < 0) return -1;
    // Created 0600; appended to only when it is the user's own regular file.
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    ::close(dir);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0 && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    return fd;
}

void DebugLog::write(const std::string& message) {
    std::string line = timeStamp() + "  " + oneLine(message) + "\n";
    std::call_once(queueOnce_, [this] { queue_ = queues_.makeSerialQueue("loftwingapp.floating.log"); });
    queue_->async([this, line = std::move(line)] {
        if (!location_) location_ = pathProvider_();
        const int fd = openLogFile(*location_);
        if (fd < 0) return;
        // One write call per line, so lines from one process never interleave.
        ssize_t n;
        do {
            n = ::write(fd, line.data(), line.size());
        } while (n < 0 && errno == EINTR);
        ::close(fd);
    });
}

}  // namespace loftwing
