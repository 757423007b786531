#pragma once

// The display as the frame benchmark sees it, on a connection of its own:
// the window manager's lists, the root's children in stacking order, which
// window the screen shows at a point, and where a frame number
// (FrameStamp) shows in an area of the screen.
#include "FrameStamp.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

class BenchDisplay {
public:
    explicit BenchDisplay(xcb_connection_t* c) : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
    }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name) {
        const loftwing::XReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    std::vector<xcb_window_t> clientList() {
        static const xcb_atom_t list = atom("_NET_CLIENT_LIST");
        const loftwing::XReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        std::vector<xcb_window_t> out;
        if (r && r->format == 32) {
            auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
            out.assign(w, w + xcb_get_property_value_length(r.get()) / 4);
        }
        return out;
    }
    // The top of the window manager's stacking list, leaving out the windows
    // of process `skipPid` (a tray, which stays on top of everything).
    xcb_window_t topClient(std::optional<std::uint32_t> skipPid = std::nullopt) {
        static const xcb_atom_t stacking = atom("_NET_CLIENT_LIST_STACKING");
        const loftwing::XReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!r || r->format != 32) return XCB_WINDOW_NONE;
        const auto* list = static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
        for (int i = xcb_get_property_value_length(r.get()) / 4 - 1; i >= 0; --i)
            if (!skipPid || pidOf(list[i]) != skipPid) return list[i];
        return XCB_WINDOW_NONE;
    }
    bool managed(xcb_window_t w) {
        const auto list = clientList();
        return std::find(list.begin(), list.end(), w) != list.end();
    }
    // The root's children, bottom to top.
    std::vector<xcb_window_t> children() {
        const loftwing::XReply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
        std::vector<xcb_window_t> out;
        if (r)
            out.assign(xcb_query_tree_children(r.get()),
                       xcb_query_tree_children(r.get()) + xcb_query_tree_children_length(r.get()));
        return out;
    }
    bool viewable(xcb_window_t w) {
        const loftwing::XReply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // On the screen, border included.
    std::optional<Box> box(xcb_window_t w) {
        const loftwing::XReply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
        if (!g) return std::nullopt;
        const loftwing::XReply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
        if (!t) return std::nullopt;
        return Box{t->dst_x - g->border_width, t->dst_y - g->border_width, g->width + 2 * g->border_width,
                   g->height + 2 * g->border_width};
    }
    // The root's child that the screen shows at x, y.
    xcb_window_t topAt(int x, int y) {
        const auto all = children();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (!viewable(*it)) continue;
            if (auto b = box(*it); b && b->contains(x, y)) return *it;
        }
        return root_;
    }
    // The centre of the largest patch of one frame number in `area` of the
    // screen, if there is one of at least 10 × 10 pixels.
    std::optional<std::pair<int, int>> frameSquareIn(Box area) {
        area.width = std::min(area.width, width_ - std::max(area.x, 0));
        area.height = std::min(area.height, height_ - std::max(area.y, 0));
        area.x = std::max(area.x, 0);
        area.y = std::max(area.y, 0);
        if (area.width <= 0 || area.height <= 0) return std::nullopt;
        const loftwing::XReply<xcb_get_image_reply_t> r = imageOf(area);
        if (!r) return std::nullopt;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
        std::map<unsigned, int> count;
        for (int i = 0; i < area.width * area.height; ++i)
            if (auto n = FrameStamp::decode(pixels[i])) ++count[*n];
        std::optional<std::pair<int, int>> centre;
        auto best = std::max_element(count.begin(), count.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        if (best != count.end() && best->second >= 100) {
            int minX = area.width, minY = area.height, maxX = -1, maxY = -1;
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x)
                    if (FrameStamp::decode(pixels[y * area.width + x]) == best->first) {
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            centre = std::pair{area.x + (minX + maxX) / 2, area.y + (minY + maxY) / 2};
        }
        return centre;
    }

    // The centre of the red pixels (the tray icon's tinted pin, #FF3B30) in
    // `area` of the screen, if there are more than 20 of them.
    std::optional<std::pair<int, int>> redIn(Box area) {
        const loftwing::XReply<xcb_get_image_reply_t> r = imageOf(area);
        if (!r) return std::nullopt;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
        long count = 0, sumX = 0, sumY = 0;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const std::uint32_t p = pixels[y * area.width + x];
                if (((p >> 16) & 0xff) > 170 && ((p >> 8) & 0xff) < 110 && (p & 0xff) < 110) {
                    ++count;
                    sumX += x;
                    sumY += y;
                }
            }
        if (count <= 20) return std::nullopt;
        return std::pair{area.x + static_cast<int>(sumX / count), area.y + static_cast<int>(sumY / count)};
    }
    // The process a window says it belongs to (_NET_WM_PID).
    std::optional<std::uint32_t> pidOf(xcb_window_t w) {
        static const xcb_atom_t pid = atom("_NET_WM_PID");
        const loftwing::XReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
        return *static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
    }
    // Whoever owns the selection (a tray's _NET_SYSTEM_TRAY_S0), or none.
    xcb_window_t selectionOwner(const char* name) {
        const loftwing::XReply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom(name)), nullptr));
        return r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    // What the screen shows in the area (Z pixmap, 32 bits a pixel).
    loftwing::XReply<xcb_get_image_reply_t> imageOf(const Box& area) {
        return loftwing::XReply<xcb_get_image_reply_t>(
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(area.x),
                                              static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                                              static_cast<std::uint16_t>(area.height), ~0u),
                                nullptr));
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    int width_ = 0, height_ = 0;
};

// --- Rows -------------------------------------------------------------------------
