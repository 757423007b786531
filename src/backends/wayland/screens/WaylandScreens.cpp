#include "backends/wayland/screens/WaylandScreens.h"

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>

namespace loftwing {

struct WaylandScreensEvents {
    using Bound = WaylandScreens::Bound;
    static WaylandScreens::Output& of(void* data) { return static_cast<Bound*>(data)->description; }

    static constexpr wl_output_listener outputListener = {
        .geometry =
            [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
               const char*, const char*, std::int32_t) {
                of(data).x = x;
                of(data).y = y;
            },
        .mode =
            [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
                if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
                of(data).modeWidth = width;
                of(data).modeHeight = height;
            },
        .done = [](void* data, wl_output*) { of(data).done = true; },
        .scale = [](void* data, wl_output*, std::int32_t factor) { of(data).scale = factor > 0 ? factor : 1; },
        .name = [](void* data, wl_output*, const char* name) { of(data).name = name ? name : ""; },
        .description = [](void*, wl_output*, const char*) {},
    };
    static constexpr zxdg_output_v1_listener xdgOutputListener = {
        .logical_position =
            [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
                Rect r = of(data).logical.value_or(Rect{});
                r.origin = {static_cast<double>(x), static_cast<double>(y)};
                of(data).logical = r;
            },
        .logical_size =
            [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
                Rect r = of(data).logical.value_or(Rect{});
                r.size = {static_cast<double>(width), static_cast<double>(height)};
                of(data).logical = r;
            },
        .done = [](void*, zxdg_output_v1*) {},
        .name = [](void*, zxdg_output_v1*, const char*) {},
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
};

WaylandScreens::WaylandScreens(WaylandConnection& connection) : connection_(connection) {
    xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(connection_.bind(zxdg_output_manager_v1_interface, 3));
    for (const WaylandConnection::Global& g : connection_.globals()) {
        if (g.interface != wl_output_interface.name) continue;
        auto bound = std::make_unique<Bound>();
        bound->owner = this;
        bound->output = static_cast<wl_output*>(connection_.bind(g, wl_output_interface, 4));
        if (!bound->output) continue;
        wl_output_add_listener(bound->output, &WaylandScreensEvents::outputListener, bound.get());
        if (xdgOutputs_) {
            bound->xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, bound->output);
            zxdg_output_v1_add_listener(bound->xdgOutput, &WaylandScreensEvents::xdgOutputListener, bound.get());
        }
        outputs_.push_back(std::move(bound));
    }
    // The first descriptions, before anyone asks.
    connection_.roundtrip();
}

WaylandScreens::~WaylandScreens() {
    for (auto& b : outputs_) {
        if (b->xdgOutput) zxdg_output_v1_destroy(b->xdgOutput);
        if (b->output) wl_output_release(b->output);
    }
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    connection_.flush();
}

std::vector<Screen> WaylandScreens::toScreens(const std::vector<Output>& outputs) {
    struct Placed {
        Rect place;  // y down
        double scale;
    };
    std::vector<Placed> placed;
    for (const Output& o : outputs) {
        if (!o.done || o.modeWidth <= 0 || o.modeHeight <= 0) continue;
        Rect place = o.logical && !o.logical->isEmpty() ? *o.logical
                                                        : Rect(o.x, o.y, static_cast<double>(o.modeWidth) / o.scale,
                                                               static_cast<double>(o.modeHeight) / o.scale);
        placed.push_back({place, static_cast<double>(o.modeWidth) / place.width()});
    }
    if (placed.empty()) return {};
    // The primary first: the output at the layout's origin, if any.
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].place.x() == 0 && placed[i].place.y() == 0) {
            std::rotate(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(i),
                        placed.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            break;
        }
    const double primaryHeight = placed.front().place.height();
    std::vector<Screen> out;
    for (const Placed& p : placed) {
        const Rect& r = p.place;
        out.push_back(Screen{Rect(r.x(), primaryHeight - (r.y() + r.height()), r.width(), r.height()), p.scale});
    }
    return out;
}

std::vector<Screen> WaylandScreens::screens() {
    thread_.assertOnOwnThread();
    std::vector<Output> all;
    for (const auto& b : outputs_) all.push_back(b->description);
    return toScreens(all);
}

std::optional<Screen> WaylandScreens::mainScreen() {
    std::vector<Screen> all = screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace loftwing
