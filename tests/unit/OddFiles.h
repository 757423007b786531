#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace loftwing::test {

// A Unix socket bound at path (and closed: the file stays). False when it cannot be made.
inline bool bindSocketAt(const std::string& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return bound;
}

// A preferences object whose one member nests arrays this many levels deep.
inline std::string deeplyNestedJson(int levels) {
    const auto n = static_cast<std::size_t>(levels);
    return R"({"deep": )" + std::string(n, '[') + std::string(n, ']') + "}";
}

}  // namespace loftwing::test
