#pragma once

#include "backends/x11/connection/XEventPump.h"
#include "backends/x11/windows/X11ClientList.h"
#include "backends/x11/windows/X11RaisedWindows.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace loftwing {

// Running applications on X11. An application is an owner of client windows:
// a local process, or an X client whose process is not on this machine (see
// X11WindowOwner).
//
// - The frontmost application is the owner of _NET_ACTIVE_WINDOW; there is
//   none while no window is active.
// - An application's name: the class part of WM_CLASS of the active window
//   (for the frontmost application) or of its frontmost window that has one,
//   else the process's command name (/proc/<pid>/comm), else none.
// - Activation notifications: posted when a window of another owner than
//   the last active one becomes active (the root window's _NET_ACTIVE_WINDOW
//   property changes); a moment without an active window changes nothing.
// - Termination notifications: posted once for every owner of a client
//   window or of the active window, when it has ended: a local process when
//   it is gone or a zombie (told by the client list's process watch, or
//   checked every second for a process that cannot be watched), an X client
//   when none of its windows is left (checked whenever the client list
//   changes).
// - activate: asks the window manager to activate the window of the
//   application raised last through accessibility (X11RaisedWindows), else
//   its frontmost window (_NET_ACTIVE_WINDOW client message, source "pager",
//   with the server's time from the server clock).
// - openURL: QDesktopServices, never a shell.
//
// Main thread only.
class X11Workspace : public Workspace {
public:
    X11Workspace(X11ClientList& clients, X11RaisedWindows& raised, XEventPump& pump, MainLoop& loop, ProcessID selfPID);
    ~X11Workspace() override;

    std::shared_ptr<const RunningApplication> frontmostApplication() override;
    std::shared_ptr<const RunningApplication> runningApplication(ProcessID pid) override;
    bool activate(ProcessID pid, unsigned options) override;
    NotificationCenter& notificationCenter() override { return center_; }
    bool openURL(const std::string& url) override;

    static constexpr double terminationPollInterval = 1.0;

    // Where activation requests get the server's time; without one (or when
    // it has no answer) they carry CurrentTime, which window managers take
    // less kindly.
    using ServerClock = std::function<std::optional<std::uint32_t>()>;
    void setServerClock(ServerClock clock) { serverClock_ = std::move(clock); }

private:
    void handleEvent(const xcb_generic_event_t& event);
    void activeWindowChanged();
    void clientListChanged();
    // snapshot: the client list as just read, if it was (X client owners
    // are judged by it; it is read here when needed and not given).
    void checkTerminations(const X11ClientList::Snapshot* snapshot = nullptr);
    void remember(ProcessID pid, const std::optional<std::string>& name);
    // The one-second check runs only while a known local owner is not watched.
    void updatePollTimer();
    std::optional<ProcessID> ownerOfActiveWindow(std::optional<std::string>* name);
    // The window's class name, else its owner's command name.
    std::optional<std::string> nameFor(ProcessID pid, const std::optional<std::string>& className);
    void post(const char* notification, ProcessID pid, std::optional<std::string> name);

    X11ClientList& clients_;
    X11RaisedWindows& raised_;
    XEventPump& pump_;
    MainLoop& loop_;
    const ProcessID selfPID_;
    NotificationCenter center_;
    XEventPump::Token eventToken_ = 0;
    std::shared_ptr<Timer> pollTimer_;
    std::optional<ProcessID> activeOwner_;
    std::map<ProcessID, std::optional<std::string>> known_;  // owner -> last known name
    std::set<ProcessID> unwatched_;                          // local owners the process watch cannot tell of
    // Command names of known owners, read once: the front window's owner is
    // named at every reconciliation. Forgotten with the owner when it ends.
    std::map<ProcessID, std::optional<std::string>> commandNames_;
    // Owners whose end was announced while the window manager may still list
    // their windows: not remembered again until the list no longer names them.
    std::set<ProcessID> announcedEnded_;
    ServerClock serverClock_;
    // Lets the poll timer's tick find out that the workspace is gone.
    std::shared_ptr<X11Workspace*> alive_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
