#pragma once

#include "backends/kde/windows/KdeWindowList.h"

#include <cstdint>
#include <functional>

namespace loftwing {

// Where the KDE services read Plasma's windows: the compositor's window
// management (KdePlasmaWindows), or a test's own list.
class KdeWindowSource {
public:
    using Token = std::uint64_t;
    virtual ~KdeWindowSource() = default;
    virtual const KdeWindowList& windows() const = 0;
    // Asks the compositor to activate the window: false when it cannot be asked.
    virtual bool activate(WindowID id) = 0;
    // changed runs on the main loop after the windows changed (once for
    // changes that arrive together), until unobserve.
    virtual Token observe(std::function<void()> changed) = 0;
    virtual void unobserve(Token token) = 0;
};

}  // namespace loftwing
