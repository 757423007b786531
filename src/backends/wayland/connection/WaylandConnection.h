#pragma once

#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_interface;

namespace loftwing {

// One connection to the Wayland compositor, and the globals it offers.
//
// open() connects and makes one round trip, so that the globals are known
// when it returns. Once dispatching starts (startDispatching, which needs a
// Qt event loop on this thread), the compositor's events are read and
// dispatched on the main loop whenever its socket is readable, and what the
// handlers requested is flushed after them. A request made outside an event
// handler is sent by flush().
//
// When the compositor goes (its socket closed, a protocol error), the
// connection is broken from then on: nothing is dispatched again, and
// onConnectionLost runs once, on the main loop.
//
// Main thread only.
class WaylandConnection {
public:
    struct Global {
        std::uint32_t name = 0;
        std::string interface;
        std::uint32_t version = 0;
    };

    // display: a socket name or path, or empty for $WAYLAND_DISPLAY. Nothing,
    // with a sentence in error, when there is no compositor to talk to.
    static std::unique_ptr<WaylandConnection> open(const std::string& display, std::string& error);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    const std::vector<Global>& globals() const { return globals_; }
    std::optional<Global> global(std::string_view interface) const;
    // Binds the first global of the interface at the lower of its version
    // and maxVersion (the version bound in *bound, when given): nothing when
    // the compositor offers none.
    void* bind(const wl_interface& interface, std::uint32_t maxVersion, std::uint32_t* bound = nullptr);
    // The same for one global of the list (an interface offered more than once: outputs, seats).
    void* bind(const Global& global, const wl_interface& interface, std::uint32_t maxVersion,
               std::uint32_t* bound = nullptr);

    void startDispatching();
    // Sends the requests made so far.
    void flush();
    // Sends the requests and waits until the compositor has answered them
    // and every event it sent before is dispatched. False once broken.
    bool roundtrip();
    bool broken() const { return broken_; }
    // The compositor's error, in a sentence, once broken.
    const std::string& brokenReason() const { return brokenReason_; }

    std::function<void()> onConnectionLost;
    // A global withdrawn by the compositor (its name and interface).
    std::function<void(const Global&)> onGlobalRemoved;

private:
    explicit WaylandConnection(wl_display* display);
    static void globalAdded(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version);
    static void globalRemoved(void* data, wl_registry* registry, std::uint32_t name);
    void readable();
    // Marks the connection broken after a failed call, once.
    void lose();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool broken_ = false;
    std::string brokenReason_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
