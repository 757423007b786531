#pragma once

namespace loftwing {

// The permission checks for posting and listening to events and for screen
// capture. (Accessibility trust is asked of Accessibility.)
class Permissions {
public:
    virtual ~Permissions() = default;
    virtual bool preflightPostEventAccess() = 0;
    virtual bool requestPostEventAccess() = 0;
    virtual bool preflightListenEventAccess() = 0;
    virtual bool preflightScreenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
};

}  // namespace loftwing
