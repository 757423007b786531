#pragma once

#include <string>

namespace loftwing {

// Sets up the process environment before Qt or any other library reads it,
// so that nothing is started or created behind the user's back:
//
// - The session bus. Without DBUS_SESSION_BUS_ADDRESS, libdbus (used by Qt's
//   D-Bus support and by AT-SPI) would run "dbus-launch --autolaunch", which
//   starts a bus listening in /tmp, writes under ~/.dbus and publishes the
//   bus on the X server. The user's bus at $XDG_RUNTIME_DIR/bus is named
//   when it is there (the user's own socket); otherwise the address is set
//   to one that names no transport, so every connection attempt fails at
//   once and nothing is launched; AT_SPI_BUS_ADDRESS gets the same, so
//   neither Qt nor libatspi takes an accessibility bus published on the X
//   server. What needs the buses is then off.
// - The runtime folder. Without XDG_RUNTIME_DIR, Qt makes /tmp/runtime-<user>,
//   a path anyone can predict. The program's own private folder is named
//   instead (PrivateFolder, under the state folder), or none when the user
//   has no home folder.
class SessionEnvironment {
public:
    // The address that names no transport.
    static constexpr const char* kNoBus = "disabled:";

    struct Outcome {
        bool sessionBus = true;       // false: no bus, and none will be started
        std::string runtimeFallback;  // the private folder used for XDG_RUNTIME_DIR, if any
    };
    // Call first in main(), before any other thread exists.
    static Outcome prepare();
    // An environment variable's value; empty when it is unset.
    static std::string value(const char* name);
};

}  // namespace loftwing
