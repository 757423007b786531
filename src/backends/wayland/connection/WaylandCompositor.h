#pragma once

#include "backends/wayland/connection/WaylandConnection.h"

#include <string>
#include <vector>

namespace loftwing {

// Which compositor family a Wayland session runs, told by the globals it
// offers (each family offers protocols of its own), and the global that
// told it, for the debug log.
struct WaylandCompositor {
    enum class Family { KWin, Wlroots, Mutter, Unknown };
    Family family = Family::Unknown;
    std::string evidence;  // "org_kde_plasma_window_management 16"; empty for Unknown

    static WaylandCompositor identify(const std::vector<WaylandConnection::Global>& globals);
    // "KWin", "a wlroots compositor", "GNOME's Mutter", "an unknown compositor".
    std::string name() const;
};

}  // namespace loftwing
