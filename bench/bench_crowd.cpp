// Many other windows on the screen, for the cost of Loftwing's reconciliation
// with a crowded desktop: COUNT small still windows with names of their own,
// mapped at once; prints "ready" once the server has them all.
//
//   bench_crowd COUNT
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_crowd COUNT\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_crowd: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {0x305070u + static_cast<std::uint32_t>(i)};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(40 * (i % 60)),
                          static_cast<std::int16_t>(1200 + 12 * (i / 60)), 60, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const std::string name = "crowd " + std::to_string(i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        std::uint32_t hints[18] = {};
        hints[0] = 1;  // USPosition: where asked, in rows below the sources
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
        xcb_map_window(c, w);
    }
    // A round trip: the server has handled every request above when it answers.
    const loftwing::XReply<xcb_get_input_focus_reply_t> roundTrip(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    while (loftwing::XReply<xcb_generic_event_t>(xcb_wait_for_event(c))) {
    }
    return 0;
}
