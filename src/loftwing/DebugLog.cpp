#include "loftwing/DebugLog.h"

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

std::string DebugLog::standardPath() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/state";
    }
    return base + "/loftwing/loftwing.log";
}

std::string DebugLog::libraryLayoutPath(const std::string& home) { return home + "/Library/Logs/Loftwing/loftwing.log"; }

std::string DebugLog::logPath() {
    if (!path_) {
        path_ = pathProvider_();
        // Create the folder and its missing parents with 0700; errors are ignored.
        const std::string dir = path_->substr(0, path_->rfind('/'));
        for (std::size_t pos = 1; pos != std::string::npos;) {
            pos = dir.find('/', pos + 1);
            std::string part = dir.substr(0, pos);
            if (!part.empty()) mkdir(part.c_str(), 0700);
        }
    }
    return *path_;
}

void DebugLog::write(std::string message) {
    std::string line = timeStamp() + "  " + message + "\n";
    std::call_once(queueOnce_, [this] { queue_ = queues_.makeSerialQueue("loftwingapp.floating.log"); });
    queue_->async([this, line = std::move(line)] {
        const std::string path = logPath();
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
