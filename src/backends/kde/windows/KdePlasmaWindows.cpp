#include "backends/kde/windows/KdePlasmaWindows.h"

#include <plasma-window-management-client-protocol.h>

#include <algorithm>
#include <utility>

namespace loftwing {

// One window's proxy, and what its events need to find their window.
struct KdePlasmaWindows::Proxy {
    KdePlasmaWindows* owner = nullptr;
    WindowID id = kNullWindowID;
    org_kde_plasma_window* window = nullptr;
    Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;
    ~Proxy() {
        if (window) org_kde_plasma_window_destroy(window);
    }
};

struct KdePlasmaWindowsEvents {
    using Self = KdePlasmaWindows;

    // Applies an event to its window while it is listed, and tells the observers.
    template <typename F>
    static void on(void* data, F&& apply) {
        auto* proxy = static_cast<Self::Proxy*>(data);
        Self* self = proxy->owner;
        if (KdeWindow* w = self->list_.find(proxy->id)) {
            apply(*w);
            if (w->ready) self->changed();
        }
    }

    static void windowWithUuid(void* data, org_kde_plasma_window_management*, std::uint32_t id, const char* uuid) {
        auto* self = static_cast<Self*>(data);
        if (id == kNullWindowID || !uuid) return;
        self->forget(id);
        auto proxy = std::make_unique<Self::Proxy>();
        proxy->owner = self;
        proxy->id = id;
        proxy->window = org_kde_plasma_window_management_get_window_by_uuid(self->manager_, uuid);
        if (!proxy->window) return;
        org_kde_plasma_window_add_listener(proxy->window, &windowListener, proxy.get());
        self->list_.add(id, uuid);
        self->proxies_.emplace(id, std::move(proxy));
    }

    static void stackingChanged(void* data, org_kde_plasma_window_management*, const char* uuids) {
        auto* self = static_cast<Self*>(data);
        std::vector<std::string> order;
        std::string text = uuids ? uuids : "";
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(';', start), text.size());
            if (end > start) order.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        self->list_.setStacking(std::move(order));
        self->changed();
    }

    static constexpr org_kde_plasma_window_management_listener managerListener = {
        .show_desktop_changed = [](void*, org_kde_plasma_window_management*, std::uint32_t) {},
        // The same windows come with their uuids (window_with_uuid).
        .window = [](void*, org_kde_plasma_window_management*, std::uint32_t) {},
        .stacking_order_changed = [](void*, org_kde_plasma_window_management*, wl_array*) {},
        .stacking_order_uuid_changed = &stackingChanged,
        .window_with_uuid = &windowWithUuid,
    };

    static constexpr org_kde_plasma_window_listener windowListener = {
        .title_changed =
            [](void* data, org_kde_plasma_window*, const char* title) {
                on(data, [&](KdeWindow& w) { w.title = title ? std::optional<std::string>(title) : std::nullopt; });
            },
        .app_id_changed = [](void* data, org_kde_plasma_window*,
                             const char* appId) { on(data, [&](KdeWindow& w) { w.appId = appId ? appId : ""; }); },
        .state_changed = [](void* data, org_kde_plasma_window*,
                            std::uint32_t flags) { on(data, [&](KdeWindow& w) { w.state = flags; }); },
        .virtual_desktop_changed = [](void*, org_kde_plasma_window*, std::int32_t) {},
        .themed_icon_name_changed = [](void*, org_kde_plasma_window*, const char*) {},
        .unmapped =
            [](void* data, org_kde_plasma_window*) {
                auto* proxy = static_cast<Self::Proxy*>(data);
                Self* self = proxy->owner;
                const bool wasListed = self->list_.find(proxy->id) && self->list_.find(proxy->id)->ready;
                self->forget(proxy->id);  // proxy is gone from here on
                if (wasListed) self->changed();
            },
        .initial_state = [](void* data, org_kde_plasma_window*) { on(data, [](KdeWindow& w) { w.ready = true; }); },
        .parent_window = [](void*, org_kde_plasma_window*, org_kde_plasma_window*) {},
        .geometry =
            [](void* data, org_kde_plasma_window*, std::int32_t x, std::int32_t y, std::uint32_t width,
               std::uint32_t height) {
                on(data, [&](KdeWindow& w) {
                    w.geometry = Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                      static_cast<double>(height)};
                });
            },
        .icon_changed = [](void*, org_kde_plasma_window*) {},
        .pid_changed =
            [](void* data, org_kde_plasma_window*, std::uint32_t pid) {
                on(data, [&](KdeWindow& w) {
                    w.pid = pid > 0 && pid <= 0x7fffffffu ? std::optional<ProcessID>(static_cast<ProcessID>(pid))
                                                          : std::nullopt;
                });
            },
        .virtual_desktop_entered =
            [](void* data, org_kde_plasma_window*, const char* id) {
                on(data, [&](KdeWindow& w) {
                    if (id) w.desktops.insert(id);
                });
            },
        .virtual_desktop_left =
            [](void* data, org_kde_plasma_window*, const char* id) {
                on(data, [&](KdeWindow& w) {
                    if (id) w.desktops.erase(id);
                });
            },
        .application_menu = [](void*, org_kde_plasma_window*, const char*, const char*) {},
        .activity_entered = [](void*, org_kde_plasma_window*, const char*) {},
        .activity_left = [](void*, org_kde_plasma_window*, const char*) {},
        .resource_name_changed = [](void*, org_kde_plasma_window*, const char*) {},
    };
};

KdePlasmaWindows::KdePlasmaWindows(WaylandConnection& connection, MainLoop& loop)
    : connection_(connection), loop_(loop), alive_(std::make_shared<KdePlasmaWindows*>(this)) {
    const std::optional<WaylandConnection::Global> offered = connection_.global(kInterfaceName);
    if (!offered) {
        problem_ = std::string("the compositor offers no ") + kInterfaceName;
        return;
    }
    if (offered->version < kOldestUsable) {
        problem_ = std::string("the compositor's ") + kInterfaceName + " is version " +
                   std::to_string(offered->version) + "; version " + std::to_string(kOldestUsable) +
                   " or later is needed";
        return;
    }
    manager_ = static_cast<org_kde_plasma_window_management*>(
        connection_.bind(org_kde_plasma_window_management_interface, kInterface));
    if (!manager_) {
        problem_ = std::string("binding ") + kInterfaceName + " failed";
        return;
    }
    org_kde_plasma_window_management_add_listener(manager_, &KdePlasmaWindowsEvents::managerListener, this);
    connection_.flush();
}

KdePlasmaWindows::~KdePlasmaWindows() {
    proxies_.clear();
    if (manager_) org_kde_plasma_window_management_destroy(manager_);
    connection_.flush();
}

bool KdePlasmaWindows::activate(WindowID id) {
    thread_.assertOnOwnThread();
    auto it = proxies_.find(id);
    if (it == proxies_.end() || connection_.broken()) return false;
    org_kde_plasma_window_set_state(it->second->window, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    connection_.flush();
    return !connection_.broken();
}

KdeWindowSource::Token KdePlasmaWindows::observe(std::function<void()> changed) {
    thread_.assertOnOwnThread();
    const Token token = nextToken_++;
    observers_.emplace(token, std::move(changed));
    return token;
}

void KdePlasmaWindows::unobserve(Token token) {
    thread_.assertOnOwnThread();
    observers_.erase(token);
}

void KdePlasmaWindows::forget(WindowID id) {
    proxies_.erase(id);
    list_.remove(id);
}

void KdePlasmaWindows::changed() {
    if (tellPending_) return;
    tellPending_ = true;
    loop_.post([weak = std::weak_ptr<KdePlasmaWindows*>(alive_)] {
        auto alive = weak.lock();
        if (!alive) return;
        KdePlasmaWindows* self = *alive;
        self->tellPending_ = false;
        // By token: an observer may stop observing, or another start, while one is told.
        std::vector<Token> tokens;
        for (const auto& item : self->observers_) tokens.push_back(item.first);
        for (Token token : tokens) {
            auto it = self->observers_.find(token);
            if (it == self->observers_.end()) continue;
            const std::function<void()> tell = it->second;
            tell();
        }
    });
}

}  // namespace loftwing
