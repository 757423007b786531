#pragma once

#include <memory>
#include <string>

class QObject;

namespace loftwing::desktop {

// The accessibility bus of the test process: one dbus-daemon with the
// accessibility configuration and its registry, started on first use and
// ended by their pids when the process exits.
//
// libatspi binds a process to the first accessibility bus it reaches: its
// table of applications outlives atspi_exit() and a second bus hands out the
// same unique names again, so a second bus would be read through the first
// one's stale entries. The displays stay per test; the bus is per process.
// It knows no display, so it outlives every test's display unharmed.
// Clients (Qt, and libatspi in our own process once AT_SPI_BUS_ADDRESS is
// unset) ask the session bus for org.a11y.Bus, which announce() answers the
// way the desktop's bus launcher does. Qt 6.4 does not take the bus from
// AT_SPI_BUS_ADDRESS alone, so that variable must stay unset for its clients.
class AccessibilityBus {
public:
    // Starts the bus and its registry (once). False, with problem set, when
    // they cannot start.
    static bool ensure(std::string& problem);
    // Serves org.a11y.Bus on the session bus at sessionBusAddress while the
    // returned object lives, as at-spi-bus-launcher does: GetAddress (this
    // bus) and org.a11y.Status's IsEnabled and ScreenReaderEnabled (off at
    // first; read and set through org.freedesktop.DBus.Properties, changes
    // announced with PropertiesChanged). Served on a thread of its own, so
    // that the test's own process may call it blocking. After ensure();
    // nothing on failure, with problem set.
    static std::unique_ptr<QObject> announce(const std::string& sessionBusAddress, std::string& problem);
    // The bus's address, after ensure(). The desktop's launcher also writes
    // it in the root window's AT_SPI_BUS property on X11, where Qt 5 (and
    // libatspi) look for it before they ask the session bus.
    static std::string address();
};

}  // namespace loftwing::desktop
