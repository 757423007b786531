#include "backends/x11/input/X11InputRoute.h"

#include <fstream>

namespace loftwing {

X11InputRoute::Toolkit X11InputRoute::toolkitOf(ProcessID pid) {
    if (pid <= 0) return Toolkit::Other;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    bool icuData = false, resourcePack = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/libQt6Gui.so") != std::string::npos || line.find("/libQt5Gui.so") != std::string::npos)
            return Toolkit::Qt;
        if (line.find("/libxul.so") != std::string::npos) return Toolkit::Gecko;
        if (line.find("/libgtk-4.so") != std::string::npos) return Toolkit::Gtk4;
        // Chromium and the Electron programs built on it are linked in one
        // piece; what gives them away is their ICU data and resource packs.
        icuData = icuData || line.ends_with("/icudtl.dat");
        resourcePack = resourcePack || line.ends_with(".pak");
    }
    return icuData && resourcePack ? Toolkit::Chromium : Toolkit::Other;
}

X11InputRoute::Kind X11InputRoute::kindFor(Toolkit toolkit) {
    switch (toolkit) {
    case Toolkit::Qt: return Kind::CoreButtonsWheelByBar;
    case Toolkit::Gecko:
    case Toolkit::Chromium: return Kind::Accessible;
    case Toolkit::Gtk4: return Kind::AccessibleWheelByBar;
    case Toolkit::Other: break;
    }
    return Kind::CoreEvents;
}

double X11InputRoute::pixelsPerNotch(Toolkit toolkit) {
    switch (toolkit) {
    case Toolkit::Chromium: return 120;
    case Toolkit::Gecko: return 114;
    default: return 0;
    }
}

const char* X11InputRoute::nameOf(Toolkit toolkit) {
    switch (toolkit) {
    case Toolkit::Qt: return "Qt";
    case Toolkit::Gecko: return "Gecko";
    case Toolkit::Chromium: return "Chromium";
    case Toolkit::Gtk4: return "GTK4";
    case Toolkit::Other: break;
    }
    return "other";
}

const char* X11InputRoute::describe(Kind kind) {
    switch (kind) {
    case Kind::CoreButtonsWheelByBar:
        return "buttons as synthetic events, the wheel through accessibility (scroll bar)";
    case Kind::Accessible:
        return "left clicks through accessibility (default action), the wheel through accessibility "
               "(scroll of the element under the point); other buttons and drags are not forwarded";
    case Kind::AccessibleWheelByBar:
        return "left clicks through accessibility (default action), the wheel through accessibility "
               "(value of the scroll bar under the point); other buttons and drags are not forwarded";
    case Kind::CoreEvents: break;
    }
    return "buttons and wheel as synthetic events";
}

}  // namespace loftwing
