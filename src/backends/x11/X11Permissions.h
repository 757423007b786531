#pragma once

#include "platform/desktop/Permissions.h"

namespace loftwing {

// X11 has no permission gates: any client may read other clients' windows
// and their contents, send them synthetic events and grab keys. Every check
// therefore answers granted, and no request shows anything.
class X11Permissions : public Permissions {
public:
    bool preflightPostEventAccess() override { return true; }
    bool requestPostEventAccess() override { return true; }
    bool preflightListenEventAccess() override { return true; }
    bool preflightScreenCaptureAccess() override { return true; }
    bool requestScreenCaptureAccess() override { return true; }
};

}  // namespace loftwing
