#include "backends/posix/FolderChangeWatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace loftwing {

namespace {

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string FolderChangeWatch::folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

FolderChangeWatch::FolderChangeWatch(std::string filePath) : filePath_(std::move(filePath)) {}

FolderChangeWatch::~FolderChangeWatch() { stopWatching(); }

void FolderChangeWatch::stopWatching() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watching_ = false;
}

bool FolderChangeWatch::startWatching() {
#ifdef __linux__
    // The descriptor is kept while the folder is missing: a later look
    // retries the watch alone.
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    // Everything that can change what the path names or holds: writes, a
    // rename over it or away, its removal, its mode; and the folder's own end.
    const std::uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (::inotify_add_watch(fd_, folderOf(filePath_).c_str(), mask) < 0) return false;
    watching_ = true;
    fileIsLink_ = isLink(filePath_);
    return true;
#else
    return false;
#endif
}

bool FolderChangeWatch::mayHaveChanged() {
#ifdef __linux__
    if (filePath_.empty()) return true;
    // No watch yet: made now, and this look cannot tell.
    if (!watching_) {
        startWatching();
        return true;
    }
    bool changed = false, watchGone = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing (more) queued
        changed = true;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) watchGone = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (watchGone) {
        // The folder went or events were lost: watched afresh, on a new
        // descriptor, at the next look.
        stopWatching();
        return true;
    }
    // A file replaced by a link (or a link by a file) is such a change.
    if (changed) fileIsLink_ = isLink(filePath_);
    return changed || fileIsLink_;
#else
    return true;
#endif
}

}  // namespace loftwing
