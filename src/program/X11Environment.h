#pragma once

#include "backends/linux/atspi/AtspiAccessibleInput.h"
#include "backends/linux/loop/DesktopQueueFactory.h"
#include "backends/linux/loop/QtMainLoop.h"
#include "backends/linux/loop/ReadableWatch.h"
#include "backends/linux/session/LinuxSystemInfo.h"
#include "backends/linux/shell/TrayStatusBar.h"
#include "backends/posix/FileDefaults.h"
#include "backends/posix/PrivateLogFile.h"
#include "backends/posix/ThreadSerialQueue.h"
#include "backends/x11/X11Permissions.h"
#include "backends/x11/capture/X11CaptureService.h"
#include "backends/x11/connection/XConnection.h"
#include "backends/x11/connection/XEventPump.h"
#include "backends/x11/input/X11EventPoster.h"
#include "backends/x11/input/X11KeyGrabber.h"
#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/windows/X11Accessibility.h"
#include "backends/x11/windows/X11Application.h"
#include "backends/x11/windows/X11ClientList.h"
#include "backends/x11/windows/X11RaisedWindows.h"
#include "backends/x11/windows/X11ScreenChangeWatcher.h"
#include "backends/x11/windows/X11Screens.h"
#include "backends/x11/windows/X11WindowCache.h"
#include "backends/x11/windows/X11WindowServer.h"
#include "backends/x11/windows/X11Workspace.h"
#include "loftwing/app/DebugLog.h"
#include "loftwing/app/Runtime.h"
#include "platform/base/NotificationCenter.h"

#include <memory>
#include <string>

namespace loftwing {

// Everything the program runs on, on one X display: the Qt main loop, the
// serial queues (on threads; the frames' on the main loop), the preferences file and the debug log in their
// XDG places, the X11 services (the shortcut's key grab among them) and the
// complete Runtime that joins them. Made once a Q(Gui)Application exists, on
// its thread.
class X11Environment {
public:
    // Opens the display and checks that an EWMH window manager runs on it.
    // Nothing, and a sentence for the user in message, when either fails;
    // reached, when given, says whether the X server answered at all.
    static std::unique_ptr<XConnection> openDisplay(const std::string& display, std::string& message,
                                                    bool* reached = nullptr);

    explicit X11Environment(std::unique_ptr<XConnection> connection);
    ~X11Environment();
    X11Environment(const X11Environment&) = delete;
    X11Environment& operator=(const X11Environment&) = delete;

    Runtime& runtime() { return runtime_; }
    XConnection& connection() { return *x_; }
    XEventPump& events() { return pump_; }
    QtMainLoop& mainLoop() { return loop_; }
    FileDefaults& defaults() { return defaults_; }
    DebugLog& log() { return log_; }
    X11ClientList& clients() { return clients_; }
    X11WindowCache& windowCache() { return windowCache_; }
    X11WindowServer& windowServer() { return windowServer_; }
    X11Accessibility& accessibility() { return accessibility_; }
    X11Workspace& workspace() { return workspace_; }
    X11Screens& screens() { return screens_; }
    X11Application& application() { return application_; }
    X11EventPoster& eventPoster() { return eventPoster_; }
    X11KeyGrabber& keyGrabber() { return keyGrabber_; }
    X11CaptureService& capture() { return capture_; }
    X11PanelFactory& panels() { return panels_; }
    X11ScreenChangeWatcher& screenChanges() { return screenChanges_; }
    ReadableWatch& readableWatch() { return readable_; }

private:
    std::unique_ptr<XConnection> x_;
    QtMainLoop loop_;
    DesktopQueueFactory queues_;
    FileDefaults defaults_;
    PrivateLogFile logFile_;
    DebugLog log_;
    XEventPump pump_;
    // When the owners of windows end, without polling.
    LinuxProcessWatch processes_;
    // The descriptors almost never ready, off the main loop's poll.
    ReadableWatch readable_;
    // What the server said of the root and the client windows, kept from its events.
    X11WindowCache windowCache_;
    X11ClientList clients_;
    X11RaisedWindows raised_;
    // Whether pinned windows' programs answer the window manager.
    X11PingWatch pings_;
    X11WindowServer windowServer_;
    X11Accessibility accessibility_;
    LinuxSystemInfo system_;
    X11Workspace workspace_;
    NotificationCenter defaultCenter_;
    NotificationCenter distributedCenter_;
    X11Permissions permissions_;
    X11Screens screens_;
    X11Application application_;
    // Synthetic input for the copies, on a connection of its own to $DISPLAY.
    X11EventPoster eventPoster_;
    // The global shortcut's key tap, on a connection of its own to $DISPLAY.
    X11KeyGrabber keyGrabber_;
    // The tray icon and its menu.
    TrayStatusBar statusBar_;
    // The floating copies: window capture and their panels.
    X11CaptureService capture_;
    X11PanelFactory panels_;
    // RandR's changes, announced on the default centre once the panels have taken them.
    X11ScreenChangeWatcher screenChanges_;
    // Clicks and wheel for the programs that take no synthetic events; its
    // tasks run on the accessibility queue, which goes with the runtime.
    AtspiAccessibleInput accessibleInput_;
    Runtime runtime_;
};

}  // namespace loftwing
