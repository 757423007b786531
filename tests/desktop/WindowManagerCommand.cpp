#include "WindowManagerCommand.h"

namespace loftwing::desktop {

WindowManagerCommand WindowManagerCommand::of(WindowManager wm, const std::string& workDir) {
    WindowManagerCommand c;
    c.home = workDir + "/" + nameOf(wm) + "-home";
    c.environment = {"HOME=" + c.home, "XDG_CONFIG_HOME=" + c.home + "/.config", "XDG_CACHE_HOME=" + c.home + "/.cache",
                     "XDG_DATA_HOME=" + c.home + "/.local/share"};
    // GTK-based ones (xfwm4, mutter): settings from memory rather than the
    // user's dconf, and no accessibility bridge starting a bus of its own.
    const std::vector<std::string> gtk = {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    switch (wm) {
    case WindowManager::None: break;
    case WindowManager::Openbox: c.argv = {"openbox", "--sm-disable"}; break;
    // fluxbox writes its default settings into ~/.fluxbox on the first
    // start. Debian's default style has a wallpaper, which fluxbox hands to
    // fbsetbg; without a wallpaper setter installed that opens an xmessage
    // window, which takes the focus. The overlay leaves the background alone.
    case WindowManager::Fluxbox:
        c.argv = {"fluxbox"};
        c.files = {{".fluxbox/overlay", "background: none\n"}};
        break;
    // icewm alone, without icewm-session's background and tray helpers.
    case WindowManager::IceWM: c.argv = {"icewm"}; break;
    case WindowManager::Xfwm4:
    case WindowManager::Xfwm4Compositor: {
        const bool on = wm == WindowManager::Xfwm4Compositor;
        c.argv = {"xfwm4", on ? "--compositor=on" : "--compositor=off", "--sm-client-disable"};
        // Its settings daemon (xfconfd) is only activated through the bus;
        // on the private bus it is not, and xfwm4 keeps its defaults.
        c.needsSessionBus = true;
        c.composites = on;
        c.environment.insert(c.environment.end(), gtk.begin(), gtk.end());
        break;
    }
    case WindowManager::Mutter:
        c.argv = {"mutter", "--x11", "--replace", "--sm-disable"};
        c.needsSessionBus = true;
        c.composites = true;
        c.environment.insert(c.environment.end(), gtk.begin(), gtk.end());
        break;
    case WindowManager::KWin:
        c.argv = {"kwin_x11", "--replace"};
        c.needsSessionBus = true;
        c.composites = true;
        break;
    }
    return c;
}

}  // namespace loftwing::desktop
