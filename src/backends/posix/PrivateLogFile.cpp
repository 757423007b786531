#include "backends/posix/PrivateLogFile.h"

#include "backends/posix/PrivateFolder.h"
#include "backends/posix/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

PrivateLogFile::Location::Location(const std::string& path) {
    const auto slash = path.rfind('/');
    base = slash == std::string::npos ? std::string() : path.substr(0, slash);
    below = slash == std::string::npos ? path : path.substr(slash + 1);
}

PrivateLogFile::Location PrivateLogFile::standardLocation() {
    return {UserFolders::stateHome(), "loftwing/loftwing.log"};
}

int PrivateLogFile::open(const Location& location) {
    const auto slash = location.below.rfind('/');
    const std::string_view folders = slash == std::string::npos ? std::string_view()
                                                                : std::string_view(location.below).substr(0, slash);
    const std::string name = slash == std::string::npos ? location.below : location.below.substr(slash + 1);
    const int dir = PrivateFolder::open(location.base, folders);
    if (dir < 0) return -1;
    // Created 0600; appended to only when it is the user's own regular file.
    const int fd = ::openat(dir, name.c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    ::close(dir);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
        ::close(fd);
        return -1;
    }
    if (fd >= 0 && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    return fd;
}

void PrivateLogFile::append(std::string_view line) {
    if (!location_) location_ = pathProvider_();
    const int fd = open(*location_);
    if (fd < 0) return;
    // One write call per line, so lines from one process never interleave.
    ssize_t n;
    do {
        n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}

}  // namespace loftwing
