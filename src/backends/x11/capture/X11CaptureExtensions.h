#pragma once

#include "backends/x11/connection/XConnection.h"

#include <xcb/render.h>

#include <cstdint>
#include <optional>
#include <string>

namespace loftwing {

// The server extensions the floating copy is made with, asked for their
// versions once (DAMAGE and XFixes must be asked before they are used):
// Composite 0.4 (redirection, named window pixmaps), DAMAGE 1.1, XFixes 2
// (which DAMAGE relies on) and RENDER 0.11 (transforms, filters, pad repeat),
// plus the picture formats the copy needs.
class X11CaptureExtensions {
public:
    // Nothing, and which extension is missing in problem, when one is
    // missing or too old.
    static std::optional<X11CaptureExtensions> query(XConnection& x, std::string& problem);

    // The event number of DamageNotify.
    std::uint8_t damageNotifyEvent = 0;
    std::uint8_t badDamageError = 0;  // BadDamage: a damage object the server dropped with its window
    // Premultiplied 32-bit ARGB, for the images drawn in the process.
    xcb_render_pictformat_t argb32 = XCB_NONE;
    // The picture format of windows of this visual; XCB_NONE when RENDER has none.
    xcb_render_pictformat_t formatForVisual(XConnection& x, xcb_visualid_t visual) const;
};

}  // namespace loftwing
