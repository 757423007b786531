#include "WindowManager.h"

namespace loftwing::desktop {

std::string nameOf(WindowManager wm) {
    switch (wm) {
    case WindowManager::None: return "None";
    case WindowManager::Openbox: return "Openbox";
    case WindowManager::Fluxbox: return "Fluxbox";
    case WindowManager::IceWM: return "IceWM";
    case WindowManager::Xfwm4: return "Xfwm4";
    case WindowManager::Xfwm4Compositor: return "Xfwm4Compositor";
    case WindowManager::Mutter: return "Mutter";
    case WindowManager::KWin: return "KWin";
    }
    return "Unknown";
}

std::vector<WindowManager> allWindowManagers() {
    return {WindowManager::Openbox,         WindowManager::Fluxbox, WindowManager::IceWM, WindowManager::Xfwm4,
            WindowManager::Xfwm4Compositor, WindowManager::Mutter,  WindowManager::KWin};
}

}  // namespace loftwing::desktop
