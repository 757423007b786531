#pragma once

#include "loftwing/AppShellParts.h"
#include "loftwing/LoftwingWindows.h"

namespace loftwing {

// The menu-bar parts of launch on X11. The tray icon, its menu and the
// application menu arrive with a later change; until then every step does
// nothing, so launch runs through without them.
class X11ShellParts : public AppShellParts {
public:
    void installApplicationMenu() override {}
    void createStatusItem() override {}
    void applyStatusItemVisibility() override {}
    void updateIcon() override {}
    void setStatusItemVisible(bool) override {}
    // The Qt settings and About windows (X11AppWindowFactory).
    void showSettingsWindow() override {
        if (windows_) windows_->showSettings();
    }
    void showAboutWindow() override {
        if (windows_) windows_->showAbout();
    }
    void setWindows(LoftwingWindows* windows) { windows_ = windows; }

private:
    LoftwingWindows* windows_ = nullptr;
};

}  // namespace loftwing
