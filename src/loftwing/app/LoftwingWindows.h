#pragma once

#include "kestrin/windows/KestrinWindowSlots.h"
#include "loftwing/app/AppDelegate.h"
#include "platform/desktop/KeyMonitor.h"

#include <memory>

namespace loftwing {

// Opens Loftwing's settings window (Loftwing's sections, with launch at
// login) and its About window, for the tray menu's commands.
class LoftwingWindows {
public:
    LoftwingWindows(KestrinWindowSlots& windowSlots, KeyMonitor& keyMonitor, AppShellParts& shell)
        : slots_(&windowSlots), keyMonitor_(keyMonitor), shell_(shell) {}

    // The delegate whose shortcut and copies the settings act on.
    void attach(std::weak_ptr<AppDelegate> delegate) { delegate_ = std::move(delegate); }
    void showSettings();
    void showAbout();

private:
    KestrinWindowSlots* slots_;
    KeyMonitor& keyMonitor_;
    AppShellParts& shell_;
    std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace loftwing
