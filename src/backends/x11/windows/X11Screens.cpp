#include "backends/x11/windows/X11Screens.h"

#include "backends/x11/connection/XReply.h"

#include <xcb/randr.h>

#include <algorithm>

namespace loftwing {

X11Screens::X11Screens(XConnection& x, XEventPump* pump) : x_(x), pump_(pump) {
    if (!pump_) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x_.connection(), &xcb_randr_id);
    if (ext && ext->present) randrFirstEvent_ = ext->first_event;
    if (!x_.selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY)) return;  // read afresh every time
    token_ = pump_->addHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
}

X11Screens::~X11Screens() {
    if (token_) pump_->removeHandler(token_);
}

void X11Screens::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
        if (reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == x_.root()) changed_ = true;
    } else if (randrFirstEvent_ && (type == randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                    type == randrFirstEvent_ + XCB_RANDR_NOTIFY)) {
        changed_ = true;
    }
}

bool X11Screens::hasMonitors() {
    if (hasMonitors_) return *hasMonitors_;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x_.connection(), &xcb_randr_id);
    if (!ext || !ext->present) return *(hasMonitors_ = false);
    auto v = x_.errors().reply(xcb_randr_query_version_reply, xcb_randr_query_version(x_.connection(), 1, 5),
                               {"screens: RandR's version"});
    // Not kept when the server did not answer: asked again next time.
    if (!v) return false;
    return *(hasMonitors_ = v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
}

double X11Screens::primaryHeight() {
    const std::vector<Rect> rects = monitors();
    return rects.empty() ? 0 : rects.front().height();
}

std::vector<Rect> X11Screens::monitors() {
    if (!token_ || !thread_.onOwnThread() || pump_->dispatching() || x_.broken()) return readMonitors();
    pump_->catchUp();
    if (!changed_ && kept_) return *kept_;
    // Cleared before the read: a change the read misses comes as an event after it.
    changed_ = false;
    std::vector<Rect> read = readMonitors();
    if (read.empty()) changed_ = true;  // nothing to keep: asked again next time
    else kept_ = read;
    return read;
}

std::vector<Rect> X11Screens::readMonitors() {
    std::vector<Rect> out;
    if (hasMonitors()) {
        auto r = x_.errors().reply(xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x_.connection(), x_.root(), 1),
                                   {"screens: RandR's monitors"});
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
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

std::optional<Rect> X11Screens::workArea() {
    xcb_connection_t* c = x_.connection();
    xcb_ewmh_connection_t* e = x_.ewmh();
    XReply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    std::uint32_t current = 0;
    if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) == 4)
        current = *static_cast<std::uint32_t*>(xcb_get_property_value(desktop.get()));
    XReply<xcb_get_property_reply_t> area(xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_.root(), e->_NET_WORKAREA, XCB_ATOM_CARDINAL, current * 4, 4), nullptr));
    if (!area || area->format != 32 || xcb_get_property_value_length(area.get()) != 16) return std::nullopt;
    const auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(area.get()));
    return Rect(v[0], v[1], v[2], v[3]);
}

std::vector<Screen> X11Screens::toScreens(const std::vector<Rect>& rects) {
    std::vector<Screen> out;
    if (rects.empty()) return out;
    const double primaryHeight = rects.front().height();
    auto flip = [primaryHeight](const Rect& r) {
        return Rect(r.x(), primaryHeight - (r.y() + r.height()), r.width(), r.height());
    };
    const std::optional<Rect> area = workArea();
    for (const Rect& r : rects) {
        Screen s{flip(r), 1.0};
        if (area) {
            // The work area spans all monitors; each gets its own part of it.
            const double x0 = std::max(r.minX(), area->minX()), x1 = std::min(r.maxX(), area->maxX());
            const double y0 = std::max(r.minY(), area->minY()), y1 = std::min(r.maxY(), area->maxY());
            if (x1 > x0 && y1 > y0) s.visibleFrame = flip(Rect(x0, y0, x1 - x0, y1 - y0));
        }
        out.push_back(s);
    }
    return out;
}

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
