#include "backends/wayland/connection/WaylandConnection.h"

#include "backends/posix/ErrnoText.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace loftwing {

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::string& displayName, std::string& error) {
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    const char* shown = name ? name : std::getenv("WAYLAND_DISPLAY");
    wl_display* display = wl_display_connect(name);
    if (!display) {
        error = "cannot connect to the Wayland compositor at \"" + std::string(shown ? shown : "wayland-0") +
                "\": " + errnoText(errno);
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    if (!connection->roundtrip()) {
        error = "the Wayland compositor did not answer: " + connection->brokenReason();
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    static const wl_registry_listener listener = {.global = &WaylandConnection::globalAdded,
                                                  .global_remove = &WaylandConnection::globalRemoved};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
}

WaylandConnection::~WaylandConnection() {
    notifier_.reset();
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::globalAdded(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                    std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    self->globals_.push_back(Global{name, interface ? interface : "", version});
}

void WaylandConnection::globalRemoved(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    for (auto it = self->globals_.begin(); it != self->globals_.end(); ++it) {
        if (it->name != name) continue;
        const Global gone = *it;
        self->globals_.erase(it);
        if (self->onGlobalRemoved) self->onGlobalRemoved(gone);
        return;
    }
}

std::optional<WaylandConnection::Global> WaylandConnection::global(std::string_view interface) const {
    for (const Global& g : globals_)
        if (g.interface == interface) return g;
    return std::nullopt;
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t maxVersion, std::uint32_t* bound) {
    thread_.assertOnOwnThread();
    const std::optional<Global> g = global(interface.name);
    if (!g) return nullptr;
    return bind(*g, interface, maxVersion, bound);
}

void* WaylandConnection::bind(const Global& g, const wl_interface& interface, std::uint32_t maxVersion,
                              std::uint32_t* bound) {
    thread_.assertOnOwnThread();
    if (broken_ || g.interface != interface.name) return nullptr;
    const std::uint32_t version = std::min(g.version, maxVersion);
    if (bound) *bound = version;
    return wl_registry_bind(registry_, g.name, &interface, version);
}

void WaylandConnection::startDispatching() {
    thread_.assertOnOwnThread();
    if (notifier_ || broken_) return;
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
    // Events already read by the first round trip, and requests made since.
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this] {
            if (broken_) return;
            if (wl_display_dispatch_pending(display_) < 0) return lose();
            flush();
        },
        Qt::QueuedConnection);
}

void WaylandConnection::readable() {
    thread_.assertOnOwnThread();
    if (broken_) return;
    // The usual reading sequence: what was queued before goes first, then
    // the socket is read (it is readable, so this does not block) and what
    // came is dispatched.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return lose();
    if (wl_display_read_events(display_) < 0) return lose();
    if (wl_display_dispatch_pending(display_) < 0) return lose();
    flush();
}

void WaylandConnection::flush() {
    thread_.assertOnOwnThread();
    if (broken_) return;
    // EAGAIN: the socket is full; the rest goes with the next flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) lose();
}

bool WaylandConnection::roundtrip() {
    thread_.assertOnOwnThread();
    if (broken_) return false;
    if (wl_display_roundtrip(display_) < 0) {
        lose();
        return false;
    }
    return true;
}

void WaylandConnection::lose() {
    if (broken_) return;
    broken_ = true;
    const int code = wl_display_get_error(display_);
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t protocolCode = wl_display_get_protocol_error(display_, &interface, &id);
    if (code == EPROTO)
        brokenReason_ = "protocol error " + std::to_string(protocolCode) + " on " +
                        (interface ? interface->name : std::string("an object")) + "@" + std::to_string(id);
    else brokenReason_ = errnoText(code ? code : errno);
    if (notifier_) notifier_->setEnabled(false);
    if (notifier_) {
        // Told on the main loop, never inside the libwayland call that failed.
        QMetaObject::invokeMethod(
            notifier_.get(),
            [this] {
                if (onConnectionLost) onConnectionLost();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace loftwing
