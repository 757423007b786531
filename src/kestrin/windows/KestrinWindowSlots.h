#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/Screens.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/shell/AppWindow.h"

#include <memory>

namespace loftwing {

class KestrinSettingsView;
class KestrinSettingsWindowSizer;

// The process's settings and About windows, each made on its first request
// and kept until the process ends, with the services they are shown by.
// The program owns one; every test makes a fresh one.
struct KestrinWindowSlots {
    MainLoop& mainLoop;
    Screens& screens;
    Application& application;
    NotificationCenter& defaultCenter;
    SystemInfo& system;
    AppWindowFactory& windows;
    LoginItem* loginItem = nullptr;  // none: launch at login cannot be switched on

    // The content first: the window, going before it, may still tell its rows they left the screen.
    std::shared_ptr<KestrinSettingsView> settingsView;  // the window's content and state
    std::shared_ptr<KestrinSettingsWindowSizer> settingsSizer;
    std::shared_ptr<AppWindow> settingsWindow;
    std::shared_ptr<AppWindow> aboutWindow;
};

}  // namespace loftwing
