#pragma once

// What the Wayland backends' end-to-end cases keep of a workspace's
// notifications: the pids it announced as activated and as terminated, in
// the order they came.
#include "platform/desktop/Workspace.h"

#include <vector>

namespace loftwing {

class WorkspaceNotificationLog {
public:
    explicit WorkspaceNotificationLog(Workspace& workspace)
        : activated_(workspace.notificationCenter().addObserver(WorkspaceNotification::DidActivateApplication,
                                                                [this](const Notification& n) {
                                                                    if (auto app = applicationFrom(n))
                                                                        activations.push_back(app->processIdentifier);
                                                                })),
          terminated_(workspace.notificationCenter().addObserver(WorkspaceNotification::DidTerminateApplication,
                                                                 [this](const Notification& n) {
                                                                     if (auto app = applicationFrom(n))
                                                                         terminations.push_back(app->processIdentifier);
                                                                 })) {}
    WorkspaceNotificationLog(const WorkspaceNotificationLog&) = delete;
    WorkspaceNotificationLog& operator=(const WorkspaceNotificationLog&) = delete;

    std::vector<ProcessID> activations;
    std::vector<ProcessID> terminations;

private:
    NotificationCenter::Token activated_;
    NotificationCenter::Token terminated_;
};

}  // namespace loftwing
