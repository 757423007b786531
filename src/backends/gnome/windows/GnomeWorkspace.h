#pragma once

#include "backends/gnome/windows/GnomeWindowSource.h"
#include "backends/linux/session/LinuxProcessWatch.h"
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

// Running applications on GNOME: an application is the process that owns
// the shell's windows (their pid).
//
// - The frontmost application is the owner of the window that has the
//   keyboard; none while none has (the Overview, an empty desktop).
// - An application's name: its command name (/proc/<pid>/comm), else the
//   app id of its front window, else its WM class, else none.
// - Activation notifications: posted when a window of another owner than
//   the last focused one gets the keyboard; a moment without a focused
//   window changes nothing.
// - Termination notifications: posted once for every owner seen, when its
//   process has ended (told by the process watch; an owner that cannot be
//   watched is checked whenever the windows change).
// - activate: asks the shell to activate the owner's front window.
// - openURL: QDesktopServices, never a shell.
//
// Main thread only.
class GnomeWorkspace : public Workspace {
public:
    // processes: where ends are told; without one, owners are checked when the windows change.
    GnomeWorkspace(GnomeWindowSource& source, MainLoop& loop, LinuxProcessWatch* processes, ProcessID selfPID);
    ~GnomeWorkspace() override;
    GnomeWorkspace(const GnomeWorkspace&) = delete;
    GnomeWorkspace& operator=(const GnomeWorkspace&) = delete;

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

    GnomeWindowSource& source_;
    LinuxProcessWatch* processes_;
    const ProcessID selfPID_;
    NotificationCenter center_;
    GnomeWindowSource::Token token_ = 0;
    std::optional<ProcessID> focusedOwner_;
    // Owners seen, with whether the process watch tells of their end.
    std::map<ProcessID, bool> known_;
    // Owners whose end was announced while the shell may still list their
    // windows: not taken up again until no window names them.
    std::set<ProcessID> announcedEnded_;
    // Command names, read once per owner.
    std::map<ProcessID, std::optional<std::string>> commandNames_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
