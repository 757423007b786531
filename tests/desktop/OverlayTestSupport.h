#pragma once

// Helpers of the floating copy's end-to-end tests: windows the test paints
// itself, pixels of any drawable, and the pointer moves and button presses of
// a drag, all on the harness's own connection.

#include "XvfbSession.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace loftwing::desktop {

// Waits until the server has handled every request sent so far.
inline void syncConnection(xcb_connection_t* c) {
    XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The pixels of a rectangle of a window, pixmap or the root, 4 bytes each
// (blue, green, red, and alpha or padding); empty when it cannot be read.
inline std::vector<std::uint8_t> imageOf(xcb_connection_t* c, xcb_drawable_t d, int x, int y, int width, int height) {
    const XReply<xcb_get_image_reply_t> img(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    std::vector<std::uint8_t> out;
    if (img)
        out.assign(xcb_get_image_data(img.get()), xcb_get_image_data(img.get()) + xcb_get_image_data_length(img.get()));
    return out;
}

// The colour (0xRRGGBB) of a pixel of a window or pixmap of depth 24.
inline std::optional<std::uint32_t> pixelOf(xcb_connection_t* c, xcb_drawable_t d, int x, int y) {
    const std::vector<std::uint8_t> p = imageOf(c, d, x, y, 1, 1);
    if (p.size() < 4) return std::nullopt;
    return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// A top-level window of the test, in one colour that the server paints (its
// background), so it needs no client loop. Managed by the window manager as
// an ordinary window, a dock or a notification, or override-redirect as a
// popup menu is. To the server (and to the program) it is another client's.
class PlainWindow {
public:
    enum class Kind { Normal, Dock, Notification, PopupMenu };

    PlainWindow(XvfbSession& s, int x, int y, int width, int height, std::uint32_t colour, const std::string& title,
                Kind kind = Kind::Normal)
        : c_(s.connection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour, kind == Kind::PopupMenu ? 1u : 0u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        // Placed where asked, not where the window manager would like.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 4;  // USPosition | PPosition
        hints[1] = static_cast<std::uint32_t>(x);
        hints[2] = static_cast<std::uint32_t>(y);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
        if (kind != Kind::Normal) {
            const xcb_atom_t type = s.atom(kind == Kind::Dock           ? "_NET_WM_WINDOW_TYPE_DOCK"
                                           : kind == Kind::Notification ? "_NET_WM_WINDOW_TYPE_NOTIFICATION"
                                                                        : "_NET_WM_WINDOW_TYPE_POPUP_MENU");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, s.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &type);
        }
        map();
    }
    ~PlainWindow() { destroy(); }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    // Repaints the whole window in a new colour (the change is damage).
    void setColour(std::uint32_t colour) {
        xcb_change_window_attributes(c_, id, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c_, 0, id, 0, 0, 0, 0);
        syncConnection(c_);
    }
    void map() {
        xcb_map_window(c_, id);
        syncConnection(c_);
    }
    void unmap() {
        xcb_unmap_window(c_, id);
        syncConnection(c_);
    }
    void resize(int width, int height) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        syncConnection(c_);
    }
    void destroy() {
        if (id == XCB_WINDOW_NONE) return;
        xcb_destroy_window(c_, id);
        syncConnection(c_);
        id = XCB_WINDOW_NONE;
    }

    xcb_window_t id = XCB_WINDOW_NONE;

private:
    xcb_connection_t* c_;
};

// The pointer, its buttons and the keyboard, through XTest, one step at a time.
inline void pointerTo(XvfbSession& s, int x, int y) { s.movePointer(x, y); }
inline void buttonDown(XvfbSession& s, int button = 1) {
    xcb_test_fake_input(s.connection(), XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    syncConnection(s.connection());
}
inline void buttonUp(XvfbSession& s, int button = 1) {
    xcb_test_fake_input(s.connection(), XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    syncConnection(s.connection());
}
inline void keyDown(XvfbSession& s, xcb_keycode_t key, bool down) {
    xcb_test_fake_input(s.connection(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    syncConnection(s.connection());
}

// A press, moves and a release of the left button as a person makes them,
// on a thread and a connection of their own: while the button is held the
// copy runs a loop of its own on the test's thread, which must go on
// pumping meanwhile. The steps are spaced by stepSeconds.
inline void dragOnAnotherThread(const std::string& display, int fromX, int fromY, int toX, int toY,
                                const std::function<void(double)>& pumpFor, int steps = 8, double stepSeconds = 0.03) {
    std::atomic<bool> done{false};
    std::thread driver([&] {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto pause = [&] { std::this_thread::sleep_for(std::chrono::duration<double>(stepSeconds)); };
        auto moveTo = [&](int x, int y) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y), 0);
            syncConnection(c);
        };
        moveTo(fromX, fromY);
        pause();
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        syncConnection(c);
        pause();
        for (int i = 1; i <= steps; ++i) {
            moveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
            pause();
        }
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        syncConnection(c);
        xcb_disconnect(c);
        done = true;
    });
    while (!done) pumpFor(0.01);  // the program handles the drag meanwhile
    driver.join();
}

// Announces a shadow margin on a window as GTK does on its own
// (_GTK_FRAME_EXTENTS: left, right, top, bottom); no items removes it.
inline void setShadowMargin(XvfbSession& s, xcb_window_t w, const std::vector<std::uint32_t>& extents) {
    const xcb_atom_t property = s.atom("_GTK_FRAME_EXTENTS");
    if (extents.empty()) xcb_delete_property(s.connection(), w, property);
    else
        xcb_change_property(s.connection(), XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(extents.size()), extents.data());
    syncConnection(s.connection());
}

// Where a window is and how big, as the server says (root coordinates).
inline std::optional<XvfbSession::Rect> geometryOf(xcb_connection_t* c, xcb_window_t w) {
    XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g) return std::nullopt;
    XReply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, g->root, 0, 0), nullptr));
    if (!t) return std::nullopt;
    return XvfbSession::Rect{t->dst_x, t->dst_y, g->width, g->height};
}

// The stacking position of a child of the root window (0 is the bottom); -1 when it is none.
inline int stackIndex(xcb_connection_t* c, xcb_window_t rootChild) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    XReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr));
    if (!t) return -1;
    const xcb_window_t* children = xcb_query_tree_children(t.get());
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(t.get()); ++i)
        if (children[i] == rootChild) index = i;
    return index;
}

}  // namespace loftwing::desktop
