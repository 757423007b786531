#include "backends/x11/capture/X11CaptureExtensions.h"

#include "backends/x11/connection/XReply.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb_renderutil.h>
#include <xcb/xfixes.h>

namespace loftwing {

namespace {

bool present(xcb_connection_t* c, xcb_extension_t* ext) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, ext);
    return data && data->present;
}

bool atLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t wantMajor, std::uint32_t wantMinor) {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

}  // namespace

std::optional<X11CaptureExtensions> X11CaptureExtensions::query(XConnection& x, std::string& problem) {
    xcb_connection_t* c = x.connection();
    for (auto [ext, name] : {std::pair{&xcb_composite_id, "Composite"}, std::pair{&xcb_damage_id, "DAMAGE"},
                             std::pair{&xcb_xfixes_id, "XFIXES"}, std::pair{&xcb_render_id, "RENDER"}}) {
        if (!present(c, ext)) {
            problem = std::string("the X server has no ") + name + " extension";
            return std::nullopt;
        }
    }
    // Every version request goes out before the first answer is awaited.
    auto compositeCookie = xcb_composite_query_version(c, 0, 4);
    auto xfixesCookie = xcb_xfixes_query_version(c, 2, 0);
    auto damageCookie = xcb_damage_query_version(c, 1, 1);
    auto renderCookie = xcb_render_query_version(c, 0, 11);
    XErrorLog& errors = x.errors();
    auto composite = errors.reply(xcb_composite_query_version_reply, compositeCookie, {"capture: Composite's version"});
    auto xfixes = errors.reply(xcb_xfixes_query_version_reply, xfixesCookie, {"capture: XFIXES's version"});
    auto damage = errors.reply(xcb_damage_query_version_reply, damageCookie, {"capture: DAMAGE's version"});
    auto render = errors.reply(xcb_render_query_version_reply, renderCookie, {"capture: RENDER's version"});
    if (!composite || !atLeast(composite->major_version, composite->minor_version, 0, 4)) problem = "Composite 0.4";
    else if (!xfixes || !atLeast(xfixes->major_version, xfixes->minor_version, 2, 0)) problem = "XFIXES 2.0";
    else if (!damage || !atLeast(damage->major_version, damage->minor_version, 1, 1)) problem = "DAMAGE 1.1";
    else if (!render || !atLeast(render->major_version, render->minor_version, 0, 11)) problem = "RENDER 0.11";
    if (!problem.empty()) {
        problem = "the X server does not offer " + problem;
        return std::nullopt;
    }

    const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
    const xcb_render_pictforminfo_t* argb =
        formats ? xcb_render_util_find_standard_format(formats, XCB_PICT_STANDARD_ARGB_32) : nullptr;
    if (!argb) {
        problem = "the X server has no 32-bit ARGB picture format";
        return std::nullopt;
    }
    X11CaptureExtensions out;
    out.damageNotifyEvent = static_cast<std::uint8_t>(xcb_get_extension_data(c, &xcb_damage_id)->first_event +
                                                      XCB_DAMAGE_NOTIFY);
    out.badDamageError = static_cast<std::uint8_t>(xcb_get_extension_data(c, &xcb_damage_id)->first_error +
                                                   XCB_DAMAGE_BAD_DAMAGE);
    out.argb32 = argb->id;
    return out;
}

xcb_render_pictformat_t X11CaptureExtensions::formatForVisual(XConnection& x, xcb_visualid_t visual) const {
    const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(x.connection());
    if (!formats) return XCB_NONE;
    const xcb_render_pictvisual_t* v = xcb_render_util_find_visual_format(formats, visual);
    return v ? v->format : XCB_NONE;
}

}  // namespace loftwing
