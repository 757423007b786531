#pragma once

#include "backends/gnome/windows/GnomeWindowList.h"

#include <cstdint>
#include <functional>

namespace loftwing {

// Where the GNOME services read the shell's windows: the shell extension
// (GnomeShellWindows), or a test's own list.
class GnomeWindowSource {
public:
    using Token = std::uint64_t;
    virtual ~GnomeWindowSource() = default;
    virtual const GnomeWindowList& windows() const = 0;
    // Asks the shell to activate the window: false when it cannot be asked.
    virtual bool activate(WindowID id) = 0;
    // changed runs on the main loop after the windows changed, until unobserve.
    virtual Token observe(std::function<void()> changed) = 0;
    virtual void unobserve(Token token) = 0;
};

}  // namespace loftwing
