#include "backends/linux/session/SessionEnvironment.h"

#include "backends/posix/PrivateFolder.h"
#include "backends/posix/UserFolders.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace loftwing {

namespace {

bool isSet(const char* name) { return !SessionEnvironment::value(name).empty(); }

}  // namespace

std::string SessionEnvironment::value(const char* name) {
    const char* text = std::getenv(name);
    return text ? text : "";
}

// setenv is safe here: this runs first in main(), before any other thread.
// NOLINTBEGIN(concurrency-mt-unsafe)
SessionEnvironment::Outcome SessionEnvironment::prepare() {
    Outcome outcome;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool hasRuntime = runtime && runtime[0] == '/';

    if (!isSet("DBUS_SESSION_BUS_ADDRESS")) {
        struct stat st {};
        const std::string bus = hasRuntime ? std::string(runtime) + "/bus" : std::string();
        if (!bus.empty() && lstat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
        } else {
            setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
            // Nor the accessibility bus that another session may have
            // published on the X server: AT-SPI is off, as the log says.
            if (!isSet("AT_SPI_BUS_ADDRESS")) setenv("AT_SPI_BUS_ADDRESS", kNoBus, 1);
            outcome.sessionBus = false;
        }
    } else {
        outcome.sessionBus = std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")) != kNoBus;
    }

    if (!hasRuntime) {
        const std::string base = UserFolders::stateHome();
        const int fd = base.empty() ? -1 : PrivateFolder::open(base, "loftwing/runtime");
        if (fd >= 0) {
            close(fd);
            outcome.runtimeFallback = base + "/loftwing/runtime";
            setenv("XDG_RUNTIME_DIR", outcome.runtimeFallback.c_str(), 1);
        }
    }
    return outcome;
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace loftwing
