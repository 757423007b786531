#pragma once

#include "platform/desktop/WindowServer.h"

#include <string>

namespace loftwing {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The oldest system version the core is written for: what a backend answers
// when its desktop has no version of its own in this numbering.
constexpr OperatingSystemVersion kOldestSupportedSystemVersion{14, 0, 0};

// The application's own package: its reverse-DNS identifier, its display
// name, its short version and the maker's web host of its updates page. A
// field is empty where the build gives none.
struct BundleInfo {
    std::string identifier;
    std::string name;
    std::string shortVersion;
    std::string updatesHost;
};

// Facts about this process and the system it runs on.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual ProcessID processIdentifier() = 0;
    virtual std::string processName() = 0;
    virtual OperatingSystemVersion operatingSystemVersion() = 0;
    virtual BundleInfo mainBundle() = 0;
    bool isOperatingSystemAtLeast(int major, int minor = 0, int patch = 0);
};

}  // namespace loftwing
