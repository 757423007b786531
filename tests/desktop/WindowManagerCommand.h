#pragma once

#include "WindowManager.h"

#include <string>
#include <utility>
#include <vector>

namespace loftwing::desktop {

// How the harness runs one window manager on its display: the command, the
// environment it needs beyond the test's, and what it must have done before
// it counts as ready. Every window manager gets a home folder of its own in
// the test's folder, so it neither reads nor writes the user's settings.
struct WindowManagerCommand {
    std::vector<std::string> argv;
    // "NAME=value" entries for the window manager's environment only: its
    // home and XDG folders among them.
    std::vector<std::string> environment;
    std::string home;  // the folder given as HOME; the harness makes it
    // Settings files the harness writes before the start: a path under
    // home and its text.
    std::vector<std::pair<std::string, std::string>> files;
    // It runs on a D-Bus session bus: a private one that the harness starts
    // and that activates no service, so nothing is started behind its back.
    bool needsSessionBus = false;
    // It composites: the screen shows windows only once it holds
    // _NET_WM_CM_S<screen>, which is then part of being ready.
    bool composites = false;

    // For this window manager, with its home in workDir. Not for None.
    static WindowManagerCommand of(WindowManager wm, const std::string& workDir);
};

}  // namespace loftwing::desktop
