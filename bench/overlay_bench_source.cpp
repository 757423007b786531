// The window the frame benchmark mirrors: WIDTHxHEIGHT at the top-left of
// the screen, repainted all over every INTERVAL seconds (a colour that
// changes and a bar that moves), by a process of its own so that its drawing
// does not count as the mirror's.
//
//   overlay_bench_source WIDTH HEIGHT INTERVAL
#include "backends/x11/XReply.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using loftwing::XReply;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: overlay_bench_source WIDTH HEIGHT INTERVAL\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const double interval = std::atof(argv[3]);
    if (width <= 0 || height <= 0 || !(interval > 0)) return 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x202020, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string title = "Loftwing bench source";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 4;  // USPosition | PPosition: at 0, 0
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);

    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    double next = now();
    unsigned frame = 0;
    for (;;) {
        const double wait = next - now();
        if (wait > 0) poll(&fd, 1, static_cast<int>(wait * 1000) + 1);
        while (XReply<xcb_generic_event_t> e{xcb_poll_for_event(c)}) continue;
        if (xcb_connection_has_error(c)) return 0;
        if (now() < next) continue;
        next += interval;
        if (next < now()) next = now() + interval;  // fell behind: do not catch up
        ++frame;
        const std::uint32_t colour = ((frame * 37) & 0xff) << 16 | ((frame * 11) & 0xff) << 8 | 0x40;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
        xcb_poly_fill_rectangle(c, w, gc, 1, &all);
        const std::uint32_t white = 0xffffff;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        const xcb_rectangle_t bar{static_cast<std::int16_t>((frame * 8) % static_cast<unsigned>(width)), 0, 40,
                                  static_cast<std::uint16_t>(height)};
        xcb_poly_fill_rectangle(c, w, gc, 1, &bar);
        xcb_flush(c);
    }
}
