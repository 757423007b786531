#pragma once

#include "platform/WindowServer.h"

#include <string>

namespace loftwing {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Facts about this process and the system it runs on.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual ProcessID processIdentifier() = 0;
    virtual std::string processName() = 0;
    virtual OperatingSystemVersion operatingSystemVersion() = 0;
    bool isOperatingSystemAtLeast(int major, int minor = 0, int patch = 0);
};

}  // namespace loftwing
