#pragma once

#include "backends/linux/session/LinuxProcessWatch.h"
#include "backends/wayland/windows/WaylandWindowSource.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Workspace.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace loftwing {

// Running applications on a Wayland compositor, from its window list
// (WaylandWindowSource): an application is the process that owns windows
// (their pid).
//
// - The frontmost application is the owner of the window that has the
//   keyboard; none while none has (an overview, an empty desktop).
// - An application's name: its command name (/proc/<pid>/comm), else the
//   name the source gives its front window, else none.
// - Activation notifications: posted when a window of another owner than
//   the last active one gets the keyboard; a moment without an active
//   window changes nothing.
// - Termination notifications: posted once for every owner seen, when its
//   process has ended (told by the process watch; an owner that cannot be
//   watched is checked whenever the windows change).
// - activate: asks the compositor to activate the owner's front window.
// - openURL: QDesktopServices, never a shell.
//
// Main thread only.
class WaylandWorkspace : public Workspace {
public:
    // processes: where ends are told; without one, owners are checked when the windows change.
    WaylandWorkspace(WaylandWindowSource& source, MainLoop& loop, LinuxProcessWatch* processes, ProcessID selfPID);
    ~WaylandWorkspace() override;
    WaylandWorkspace(const WaylandWorkspace&) = delete;
    WaylandWorkspace& operator=(const WaylandWorkspace&) = delete;

    std::shared_ptr<const RunningApplication> frontmostApplication() override;
    std::shared_ptr<const RunningApplication> runningApplication(ProcessID pid) override;
    bool activate(ProcessID pid, unsigned options) override;
    NotificationCenter& notificationCenter() override { return center_; }
    bool openURL(const std::string& url) override;

private:
    void windowsChanged();
    void ended(ProcessID pid);
    std::optional<std::string> nameFor(ProcessID pid);
    void post(const char* notification, ProcessID pid, std::optional<std::string> name);

    WaylandWindowSource& source_;
    LinuxProcessWatch* processes_;
    const ProcessID selfPID_;
    NotificationCenter center_;
    WaylandWindowSource::Token token_ = 0;
    std::optional<ProcessID> activeOwner_;
    // Owners seen, with whether the process watch tells of their end.
    std::map<ProcessID, bool> known_;
    // Owners whose end was announced while the compositor may still list their
    // windows: not taken up again until no window names them.
    std::set<ProcessID> announcedEnded_;
    // Command names, read once per owner.
    std::map<ProcessID, std::optional<std::string>> commandNames_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
