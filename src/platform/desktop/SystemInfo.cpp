#include "platform/desktop/SystemInfo.h"

#include <tuple>

namespace loftwing {

bool SystemInfo::isOperatingSystemAtLeast(int major, int minor, int patch) {
    auto v = operatingSystemVersion();
    return std::tie(v.major, v.minor, v.patch) >= std::tie(major, minor, patch);
}

}  // namespace loftwing
