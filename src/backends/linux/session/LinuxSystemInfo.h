#pragma once

#include "platform/desktop/SystemInfo.h"

namespace loftwing {

// This process and the system it runs on.
//
// operatingSystemVersion answers kOldestSupportedSystemVersion. The version only selects between the
// behaviours of older and newer systems: on the newer ones clicks on a copy
// are no longer forwarded as synthetic events, only scrolling through
// accessibility, because that system refuses posted clicks. The X server
// accepts synthetic events, so the backend answers as an older system and
// clicks are forwarded.
class LinuxSystemInfo : public SystemInfo {
public:
    LinuxSystemInfo();
    // Read once: asked at every reconciliation, and a process's id stays.
    ProcessID processIdentifier() override { return pid_; }
    std::string processName() override;
    OperatingSystemVersion operatingSystemVersion() override { return kOldestSupportedSystemVersion; }
    // The build's application id, name, project version and updates host.
    BundleInfo mainBundle() override;
    // Ctrl+Super+P, as Linux desktops write keys.
    KeyNotation keyNotation() override { return KeyNotation::Names; }

private:
    const ProcessID pid_;
};

}  // namespace loftwing
