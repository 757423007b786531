#include "backends/posix/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing::PrivateFolder {

void makeFolders(const std::string& path) {
    for (std::size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (!part.empty()) mkdir(part.c_str(), 0700);
    }
}

int open(const std::string& base, std::string_view below) {
    if (!base.starts_with('/')) return -1;  // never relative to the current folder
    makeFolders(base);
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const uid_t me = geteuid();
    while (dir >= 0 && !below.empty()) {
        const auto slash = below.find('/');
        const std::string name(below.substr(0, slash));
        below.remove_prefix(slash == std::string_view::npos ? below.size() : slash + 1);
        mkdirat(dir, name.c_str(), 0700);
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
        struct stat st {};
        bool ok = dir >= 0 && fstat(dir, &st) == 0 && st.st_uid == me;
        if (ok && below.empty() && (st.st_mode & 077) != 0) ok = fchmod(dir, 0700) == 0;  // the program's own
        else if (ok && !below.empty()) ok = (st.st_mode & 022) == 0;  // else others could swap what lies below
        if (!ok && dir >= 0) {
            ::close(dir);
            dir = -1;
        }
    }
    return dir;
}

}  // namespace loftwing::PrivateFolder
