#pragma once

#include "backends/x11/connection/XErrorLog.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// One window property as the server returned it, read with a plain
// GetProperty so that every length and type is checked here rather than
// trusted. Send the request first (request), collect it later (take), so that
// many requests share one round trip.
class XProperty {
public:
    // Up to maxLongs 32-bit units of the property, of any type.
    static xcb_get_property_cookie_t request(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                             std::uint32_t maxLongs = 4096);
    // An error the site does not expect is reported.
    static XProperty take(XErrorLog& errors, xcb_get_property_cookie_t cookie, const XErrorSite& site);

    // The request failed: the window is gone (BadWindow) or the server went away.
    bool failed() const { return failed_; }
    // The property is set (with any type and length).
    bool exists() const { return reply_ && reply_->type != XCB_ATOM_NONE; }
    xcb_atom_t type() const { return reply_ ? reply_->type : static_cast<xcb_atom_t>(XCB_ATOM_NONE); }

    // The 32-bit items when the property has format 32 and this type.
    std::optional<std::vector<std::uint32_t>> longs(xcb_atom_t expectedType) const;
    // The first 32-bit item of that type.
    std::optional<std::uint32_t> firstLong(xcb_atom_t expectedType) const;
    // The bytes when the property has format 8 (any type; see type()).
    std::optional<std::string> bytes() const;

private:
    XReply<xcb_get_property_reply_t> reply_;
    bool failed_ = false;
};

}  // namespace loftwing
