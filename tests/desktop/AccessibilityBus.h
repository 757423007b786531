#pragma once

#include <memory>
#include <string>

class QObject;

namespace loftwing::desktop {

// The accessibility bus of the test process: one dbus-daemon with the
// accessibility configuration (its registry is started on demand by the bus
// itself), started on first use and ended by its pid when the process exits.
//
// libatspi binds a process to the first accessibility bus it reaches: its
// table of applications outlives atspi_exit() and a second bus hands out the
// same unique names again, so a second bus would be read through the first
// one's stale entries. The displays stay per test; the bus is per process.
// It knows no display, so it outlives every test's display unharmed.
// libatspi (ours and GTK's) finds it through AT_SPI_BUS_ADDRESS; Qt asks
// the session bus for org.a11y.Bus, which announce() answers the way the
// desktop's bus launcher does.
class AccessibilityBus {
public:
    // Starts the bus (once) and points AT_SPI_BUS_ADDRESS of this process,
    // and so of the clients it starts, at it. False, with problem set, when
    // it cannot.
    static bool ensure(std::string& problem);
    // Answers org.a11y.Bus.GetAddress with this bus on the session bus at
    // sessionBusAddress while the returned object lives (it is served from
    // the Qt event loop of the test). After ensure(); nothing on failure,
    // with problem set.
    static std::unique_ptr<QObject> announce(const std::string& sessionBusAddress, std::string& problem);
};

}  // namespace loftwing::desktop
