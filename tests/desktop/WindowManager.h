#pragma once

#include <string>
#include <vector>

namespace loftwing::desktop {

// The window managers an end-to-end test can run its display with, each as
// Debian packages it. Xfwm4 runs once without and once with its compositor.
enum class WindowManager {
    None,  // a bare display: nothing manages the windows
    Openbox,
    Fluxbox,
    IceWM,
    Xfwm4,
    Xfwm4Compositor,
    Mutter,  // in its X11 mode; it always composites
    KWin,    // kwin_x11; it composites with OpenGL (Mesa's llvmpipe under Xvfb)
};

// A name fit for a test's name and a log file: "Openbox", "Xfwm4Compositor".
std::string nameOf(WindowManager wm);

// Every window manager above but None, in the order listed.
std::vector<WindowManager> allWindowManagers();

}  // namespace loftwing::desktop
