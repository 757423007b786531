#pragma once

#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"

#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// A running application, as carried in workspace notifications.
class RunningApplication : public PlatformObject {
public:
    RunningApplication(ProcessID pid, std::optional<std::string> name)
        : processIdentifier(pid), localizedName(std::move(name)) {}
    const ProcessID processIdentifier;
    const std::optional<std::string> localizedName;
};

namespace WorkspaceNotification {
constexpr const char* DidActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
constexpr const char* DidTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
// User-info key of the running application.
constexpr const char* ApplicationKey = "NSWorkspaceApplicationKey";
}  // namespace WorkspaceNotification

// The application in a workspace notification's user info, when it is one.
std::shared_ptr<const RunningApplication> applicationFrom(const Notification& n);

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::shared_ptr<const RunningApplication> frontmostApplication() = 0;
    virtual std::shared_ptr<const RunningApplication> runningApplication(ProcessID pid) = 0;
    // Activates the application (options as the platform defines; 0 is none).
    virtual bool activate(ProcessID pid, unsigned options) = 0;
    // Where activation and termination notifications are posted.
    virtual NotificationCenter& notificationCenter() = 0;
    // Opens a link with the user's handler, never through a shell.
    virtual bool openURL(const std::string& url) = 0;
};

}  // namespace loftwing
