#pragma once

#include "backends/x11/X11ClientList.h"
#include "backends/x11/XEventPump.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadAffinity.h"
#include "platform/Workspace.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// Running applications on X11. An application is a process that owns client
// windows (by _NET_WM_PID).
//
// - The frontmost application is the owner of _NET_ACTIVE_WINDOW; there is
//   none while no window is active or the active window names no process.
// - An application's name: the class part of WM_CLASS of the active window
//   (for the frontmost application) or of its frontmost window that has one,
//   else the process's command name (/proc/<pid>/comm), else none.
// - Activation notifications: posted when a window of another process than
//   the last active one becomes active (the root window's _NET_ACTIVE_WINDOW
//   property changes); a moment without an active window changes nothing.
// - Termination notifications: posted once for every process that owned a
//   client window or was active, when that process has ended (it is gone or
//   a zombie); checked whenever the client list changes and every second.
// - activate: asks the window manager to activate the application's
//   frontmost window (_NET_ACTIVE_WINDOW client message, source "pager").
// - openURL: QDesktopServices, never a shell.
//
// Main thread only.
class X11Workspace : public Workspace {
public:
    X11Workspace(X11ClientList& clients, XEventPump& pump, MainLoop& loop, ProcessID selfPID);
    ~X11Workspace() override;

    std::shared_ptr<const RunningApplication> frontmostApplication() override;
    std::shared_ptr<const RunningApplication> runningApplication(ProcessID pid) override;
    bool activate(ProcessID pid, unsigned options) override;
    NotificationCenter& notificationCenter() override { return center_; }
    bool openURL(const std::string& url) override;

    static constexpr double terminationPollInterval = 1.0;

private:
    void handleEvent(const xcb_generic_event_t& event);
    void activeWindowChanged();
    void clientListChanged();
    void checkTerminations();
    void remember(ProcessID pid, const std::optional<std::string>& name);
    std::optional<ProcessID> ownerOfActiveWindow(std::optional<std::string>* name);
    void post(const char* notification, ProcessID pid, std::optional<std::string> name);

    X11ClientList& clients_;
    XEventPump& pump_;
    MainLoop& loop_;
    const ProcessID selfPID_;
    NotificationCenter center_;
    XEventPump::Token eventToken_ = 0;
    std::shared_ptr<Timer> pollTimer_;
    std::optional<ProcessID> activeOwner_;
    std::map<ProcessID, std::optional<std::string>> known_;  // process -> last known name
    // Lets the poll timer's tick find out that the workspace is gone.
    std::shared_ptr<X11Workspace*> alive_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
