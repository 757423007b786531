#pragma once

#include "loftwing/AXScrollerState.h"
#include "loftwing/DebugLog.h"
#include "loftwing/EventForwarderState.h"
#include "loftwing/HotkeyTapState.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Permissions.h"
#include "platform/Screens.h"
#include "platform/SerialQueue.h"
#include "platform/StatusBar.h"
#include "platform/SystemInfo.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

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
