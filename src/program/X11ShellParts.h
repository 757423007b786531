#pragma once

#include "loftwing/app/AppShellParts.h"
#include "loftwing/app/DebugLog.h"
#include "loftwing/app/LoftwingWindows.h"

namespace loftwing {

// The windows of launch and of the status menu on X11. The application menu
// has no place on this desktop; the settings and About windows arrive with a
// later change, and until then asking for one only writes a debug-log line.
class X11ShellParts : public AppShellParts {
public:
    explicit X11ShellParts(DebugLog& log) : log_(log) {}
    void installApplicationMenu() override {}
    // The Qt settings and About windows (QtAppWindowFactory); before they
    // are set, asking for one only writes a debug-log line.
    void showSettingsWindow() override {
        if (windows_) windows_->showSettings();
        else wplog(log_, "Settings window requested");
    }
    void showAboutWindow() override {
        if (windows_) windows_->showAbout();
        else wplog(log_, "About window requested");
    }
    void setWindows(LoftwingWindows* windows) { windows_ = windows; }

private:
    DebugLog& log_;
    LoftwingWindows* windows_ = nullptr;
};

}  // namespace loftwing
