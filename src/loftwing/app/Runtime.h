#pragma once

#include "loftwing/app/DebugLog.h"
#include "loftwing/app/HotkeyTapState.h"
#include "loftwing/input/AXScrollerState.h"
#include "loftwing/input/EventForwarderState.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/SerialQueue.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/Screens.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/desktop/WindowServer.h"
#include "platform/desktop/Workspace.h"
#include "platform/shell/StatusBar.h"

namespace loftwing {

class EventTapService;
class CaptureService;
class PanelFactory;
class Sleeper;

// One per process: the platform services the core talks to, and the state
// that belongs to the process rather than to an object (the shortcut's tap,
// the accessibility scroller's queue and caches, the event source). The
// program owns it; every test makes a fresh one.
struct Runtime {
    MainLoop& mainLoop;
    QueueFactory& queues;
    Defaults& defaults;
    DebugLog& log;
    WindowServer& windowServer;
    Accessibility& accessibility;
    Workspace& workspace;
    NotificationCenter& defaultCenter;      // this application's notifications
    NotificationCenter& distributedCenter;  // the system's announcements
    SystemInfo& system;
    Permissions& permissions;
    Screens& screens;
    Application& application;
    EventTapService* eventTaps = nullptr;  // the key-down tap; none where it cannot exist
    StatusBar* statusBar = nullptr;        // the status items' bar; none: no status item

    HotkeyTapState hotkeyTap{};

    // The floating copies' services. Capture and panels are required by
    // WindowOverlayFactory; without an event poster nothing is forwarded;
    // without a sleeper, waits block the calling thread for real.
    CaptureService* capture = nullptr;
    PanelFactory* panels = nullptr;
    EventPoster* eventPoster = nullptr;
    Sleeper* sleeper = nullptr;

    EventForwarderState eventForwarder{};
    AXScrollerState axScroller{};
};

}  // namespace loftwing
