#pragma once

#include "kestrin/windows/KestrinWindowSlots.h"

#include <string>

namespace loftwing {

// The About window: icon, name, version, a credit line and a close button,
// in one small fixed-width window made once and shown again on later requests.
class KestrinAboutView {
public:
    // Opens the About window, or shows the one the process has again (the
    // name is then not used).
    static void showWindow(KestrinWindowSlots& windowSlots, const std::string& appName);
    // What the window shows for this application.
    static AboutContent content(SystemInfo& system, const std::string& appName);
    // The application's version, or "1.0" when the build gives none.
    static std::string version(SystemInfo& system);
};

}  // namespace loftwing
