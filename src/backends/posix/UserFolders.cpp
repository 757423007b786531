#include "backends/posix/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace loftwing::UserFolders {

std::string home() {
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/') return env;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    if (!found->pw_dir || found->pw_dir[0] != '/') return {};
    return found->pw_dir;
}

std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* env = std::getenv(variable);
    if (env && env[0] == '/') return env;
    std::string base = home();
    return base.empty() ? std::string() : base + fallbackBelowHome;
}

}  // namespace loftwing::UserFolders
