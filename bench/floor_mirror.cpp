// The floor of the frame benchmark: the least an X client can do to keep a
// live copy of a window. For each source it redirects the window (automatic
// redirection, as Loftwing's capture does), names its pixmap once, and
// answers each damage event with one DamageSubtract and one RENDER composite
// into a window of its own (override-redirect, at the place given); the
// requests of all the events read at once go out in one flush. A copy
// smaller than its source is scaled by a picture transform with the bilinear
// filter. With --part, each copy shows the WIDTH × HEIGHT part of its source
// from (PART_X, PART_Y), pixel for pixel: the composite reads that part alone,
// as a cropped copy's does. Nothing else: no chrome, no pacing, no second
// thread.
//
//   floor_mirror [--part PART_X PART_Y] SOURCE_WINDOW X Y WIDTH HEIGHT [SOURCE_WINDOW X Y WIDTH HEIGHT ...]
#include "backends/x11/connection/XReply.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xcb_renderutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Copy {
    xcb_window_t source = 0;
    xcb_damage_damage_t damage = 0;
    xcb_render_picture_t from = 0, to = 0;
    std::uint16_t width = 0, height = 0;
    std::int16_t partX = 0, partY = 0;  // where the part shown starts in the source
};

xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(v * 65536); }

bool ok(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what) {
    if (const auto e = loftwing::takeError(c, cookie)) {
        std::fprintf(stderr, "floor_mirror: %s failed (X error %d)\n", what, e->error_code);
        return false;
    }
    return true;
}

// Sets up the copy of the source the five arguments from `arg` on give:
// false, once the reason is printed, when that cannot be done.
bool startCopy(xcb_connection_t* c, const xcb_screen_t* screen, const xcb_render_query_pict_formats_reply_t* formats,
               char** arg, Copy& copy) {
    copy.source = static_cast<xcb_window_t>(std::strtoul(arg[0], nullptr, 0));
    const auto x = static_cast<std::int16_t>(std::atoi(arg[1]));
    const auto y = static_cast<std::int16_t>(std::atoi(arg[2]));
    copy.width = static_cast<std::uint16_t>(std::atoi(arg[3]));
    copy.height = static_cast<std::uint16_t>(std::atoi(arg[4]));
    const bool part = copy.partX != 0 || copy.partY != 0;

    const loftwing::XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, copy.source), nullptr));
    const loftwing::XReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, copy.source), nullptr));
    if (!attributes || !geometry) {
        std::fprintf(stderr, "floor_mirror: no window %s\n", arg[0]);
        return false;
    }
    const xcb_render_pictvisual_t* sourceFormat = xcb_render_util_find_visual_format(formats, attributes->visual);
    const std::uint16_t sourceWidth = geometry->width, sourceHeight = geometry->height;

    if (!ok(c, xcb_composite_redirect_window_checked(c, copy.source, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
            "redirecting the source"))
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (!ok(c, xcb_composite_name_window_pixmap_checked(c, copy.source, pixmap), "naming the source's pixmap"))
        return false;
    copy.from = xcb_generate_id(c);
    xcb_render_create_picture(c, copy.from, pixmap, sourceFormat->format, 0, nullptr);
    if (!part && (copy.width != sourceWidth || copy.height != sourceHeight)) {
        const xcb_render_transform_t scale{fixed(double(sourceWidth) / copy.width),
                                           0,
                                           0,
                                           0,
                                           fixed(double(sourceHeight) / copy.height),
                                           0,
                                           0,
                                           0,
                                           fixed(1)};
        xcb_render_set_picture_transform(c, copy.from, scale);
        static const char bilinear[] = "bilinear";
        xcb_render_set_picture_filter(c, copy.from, sizeof bilinear - 1, bilinear, 0, nullptr);
    }
    copy.damage = xcb_generate_id(c);
    xcb_damage_create(c, copy.damage, copy.source, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, copy.width, copy.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    static const char name[] = "floor mirror";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1, name);
    copy.to = xcb_generate_id(c);
    xcb_render_create_picture(c, copy.to, window,
                              xcb_render_util_find_visual_format(formats, screen->root_visual)->format, 0, nullptr);
    xcb_map_window(c, window);
    return true;
}

void draw(xcb_connection_t* c, const Copy& copy) {
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, copy.from, XCB_NONE, copy.to, copy.partX, copy.partY, 0, 0, 0, 0,
                         copy.width, copy.height);
}

// Answers one event: false, once the reason is printed, for an X error (a
// source has gone).
bool answer(xcb_connection_t* c, const xcb_generic_event_t& e, const std::vector<Copy>& copies,
            std::uint8_t damageNotify) {
    const std::uint8_t type = e.response_type & 0x7f;
    if (type == 0) {
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(e);
        std::fprintf(stderr, "floor_mirror: X error %d (request %d); a source has gone\n", error.error_code,
                     error.major_code);
        return false;
    }
    if (type == damageNotify) {
        const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(e);
        for (const Copy& copy : copies) {
            if (copy.damage != notify.damage) continue;
            xcb_damage_subtract(c, copy.damage, XCB_NONE, XCB_NONE);
            draw(c, copy);
        }
    } else if (type == XCB_EXPOSE) {
        for (const Copy& copy : copies) draw(c, copy);
    }
    return true;
}

// Answers the events, those read at once in one flush, until the display
// connection ends: the exit status.
int mirror(xcb_connection_t* c, const std::vector<Copy>& copies, std::uint8_t damageNotify) {
    for (;;) {
        loftwing::XReply<xcb_generic_event_t> e(xcb_wait_for_event(c));
        if (!e) {
            std::fprintf(stderr, "floor_mirror: the display connection ended\n");
            return xcb_connection_has_error(c) ? 1 : 0;
        }
        do {
            if (!answer(c, *e, copies, damageNotify)) return 1;
            e.reset(xcb_poll_for_event(c));
        } while (e);
        xcb_flush(c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    std::int16_t partX = 0, partY = 0;
    if (argc > 3 && std::strcmp(argv[1], "--part") == 0) {
        partX = static_cast<std::int16_t>(std::atoi(argv[2]));
        partY = static_cast<std::int16_t>(std::atoi(argv[3]));
        first = 4;
    }
    if (argc - first < 5 || (argc - first) % 5 != 0) {
        std::fprintf(stderr, "usage: floor_mirror [--part PART_X PART_Y] SOURCE_WINDOW X Y WIDTH HEIGHT [...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "floor_mirror: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        std::fprintf(stderr, "floor_mirror: the server has no DAMAGE\n");
        return 1;
    }
    // The versions must be asked for before the extensions' other requests.
    const loftwing::XReply<xcb_composite_query_version_reply_t> compositeVersion(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    const loftwing::XReply<xcb_damage_query_version_reply_t> damageVersion(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
    if (!formats) {
        std::fprintf(stderr, "floor_mirror: the server has no RENDER\n");
        return 1;
    }

    std::vector<Copy> copies;
    for (int i = first; i + 4 < argc; i += 5) {
        Copy copy;
        copy.partX = partX;
        copy.partY = partY;
        if (!startCopy(c, screen, formats, argv + i, copy)) return 1;
        copies.push_back(copy);
    }
    xcb_flush(c);
    const std::uint8_t damageNotify = damageExt->first_event + XCB_DAMAGE_NOTIFY;
    return mirror(c, copies, damageNotify);
}
