#pragma once

// What the Wayland backends' end-to-end cases run on a backend's window
// source: the shared workspace (its ends told by a process watch) and window
// server, and what they keep of the workspace's notifications.
#include "backends/linux/session/LinuxProcessWatch.h"
#include "backends/wayland/windows/WaylandWindowServer.h"
#include "backends/wayland/windows/WaylandWorkspace.h"
#include "platform/desktop/Workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace loftwing {

// The pids a workspace announced as activated and as terminated, in the
// order they came; -1 for a notification without an application.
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

// A process that has ended and been reaped: its pid names no process; -1
// when none could be made.
inline ProcessID endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child < 0) return -1;
    int status = 0;
    return ::waitpid(child, &status, 0) == child ? child : -1;
}

// The services over the source, this process left out of the owners.
struct WaylandWindowServices {
    WaylandWindowServices(WaylandWindowSource& source, MainLoop& loop)
        : processes(loop), workspace(source, loop, &processes, ::getpid()), server(source), notifications(workspace) {}

    LinuxProcessWatch processes;
    WaylandWorkspace workspace;
    WaylandWindowServer server;
    WorkspaceNotificationLog notifications;
};

}  // namespace loftwing
