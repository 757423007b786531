#include "backends/x11/X11Screens.h"

#include "backends/x11/XReply.h"

#include <xcb/randr.h>

namespace loftwing {

bool X11Screens::hasMonitors() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x_.connection(), &xcb_randr_id);
    if (!ext || !ext->present) return false;
    auto v = x_.errors().reply(xcb_randr_query_version_reply, xcb_randr_query_version(x_.connection(), 1, 5),
                               {"screens: RandR's version"});
    return v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
}

std::vector<Rect> X11Screens::monitors() {
    std::vector<Rect> out;
    if (hasMonitors()) {
        auto r = x_.errors().reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x_.connection(), x_.root(), 1),
                                   {"screens: RandR's monitors"});
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                const Rect rect(it.data->x, it.data->y, it.data->width, it.data->height);
                if (it.data->primary) out.insert(out.begin(), rect);
                else out.push_back(rect);
            }
        }
    }
    if (out.empty()) {
        // Asked anew: the connection's setup keeps the size the root window
        // had when we connected, and RandR may have changed it since.
        auto root = x_.errors().reply(xcb_get_geometry_reply, xcb_get_geometry(x_.connection(), x_.root()),
                                      {"screens: the root window's size"});
        if (root) out.emplace_back(0, 0, root->width, root->height);
    }
    return out;
}

namespace {

std::vector<Screen> toScreens(const std::vector<Rect>& rects) {
    std::vector<Screen> out;
    if (rects.empty()) return out;
    const double primaryHeight = rects.front().height();
    for (const Rect& r : rects)
        out.push_back(Screen{Rect(r.x(), primaryHeight - (r.y() + r.height()), r.width(), r.height()), 1.0});
    return out;
}

}  // namespace

std::vector<Screen> X11Screens::screens() { return toScreens(monitors()); }

std::optional<Screen> X11Screens::mainScreen() {
    const std::vector<Rect> rects = monitors();
    const std::vector<Screen> all = toScreens(rects);
    if (all.empty()) return std::nullopt;
    auto p = x_.errors().reply(xcb_query_pointer_reply, xcb_query_pointer(x_.connection(), x_.root()),
                               {"screens: the pointer"});
    if (p)
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(Point{static_cast<double>(p->root_x), static_cast<double>(p->root_y)})) return all[i];
    return all.front();
}

}  // namespace loftwing
