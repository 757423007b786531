#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/windows/X11Workspace.h"
#include "platform/desktop/Application.h"

#include <functional>
#include <memory>

class QObject;
class QWindow;

namespace loftwing {

// This process's own presence on the desktop.
//
// Activation policy: with Accessory (or Prohibited) every top-level window
// the process shows carries _NET_WM_STATE_SKIP_TASKBAR and SKIP_PAGER, so the
// process has no entry in a taskbar or pager of its own. The states are
// written on the window before it is mapped (Qt keeps states it finds there
// when it maps a window) and requested from the window manager for windows
// already mapped when the policy changes. Regular leaves new windows alone.
//
// terminate runs willTerminate once (the delegate's shutdown) and then ends
// the Qt event loop; the loop's exec() returns the status given.
class X11Application : public Application {
public:
    X11Application(XConnection& x, X11Workspace& workspace, ProcessID selfPID);
    ~X11Application() override;

    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const { return policy_; }
    // Activates this process's frontmost window, if it has one.
    void activateIgnoringOtherApps() override;
    void terminate() override { terminateWithStatus(0); }
    void terminateWithStatus(int status);

    std::function<void()> willTerminate;

private:
    void keepOffTaskbar(QWindow* window);
    // Asks the window manager once the window is mapped (Qt writes the
    // states itself while mapping, which may replace ours).
    void askAgainOnceMapped(QWindow* window, int triesLeft);

    XConnection& x_;
    X11Workspace& workspace_;
    const ProcessID selfPID_;
    ActivationPolicy policy_ = ActivationPolicy::Regular;
    // Sees our windows about to show; also the context of askAgainOnceMapped's timers.
    std::unique_ptr<QObject> showFilter_;
    bool terminating_ = false;
};

}  // namespace loftwing
