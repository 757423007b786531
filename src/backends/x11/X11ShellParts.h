#pragma once

#include "loftwing/AppShellParts.h"
#include "loftwing/DebugLog.h"

namespace loftwing {

// The windows of launch and of the status menu on X11. The application menu
// has no place on this desktop; the settings and About windows arrive with a
// later change, and until then asking for one only writes a debug-log line.
class X11ShellParts : public AppShellParts {
public:
    explicit X11ShellParts(DebugLog& log) : log_(log) {}
    void installApplicationMenu() override {}
    void showSettingsWindow() override { wplog(log_, "Settings window requested"); }
    void showAboutWindow() override { wplog(log_, "About window requested"); }

private:
    DebugLog& log_;
};

}  // namespace loftwing
