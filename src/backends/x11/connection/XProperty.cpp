#include "backends/x11/connection/XProperty.h"

#include <cstring>

namespace loftwing {

xcb_get_property_cookie_t XProperty::request(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                             std::uint32_t maxLongs) {
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs);
}

XProperty XProperty::take(XErrorLog& errors, xcb_get_property_cookie_t cookie, const XErrorSite& site) {
    XProperty p;
    p.reply_ = errors.reply(xcb_get_property_reply, cookie, site);
    p.failed_ = !p.reply_;
    return p;
}

std::optional<std::vector<std::uint32_t>> XProperty::longs(xcb_atom_t expectedType) const {
    if (!reply_ || reply_->type != expectedType || reply_->format != 32) return std::nullopt;
    const int bytes = xcb_get_property_value_length(reply_.get());
    if (bytes < 0) return std::nullopt;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(bytes) / 4);
    if (!out.empty()) std::memcpy(out.data(), xcb_get_property_value(reply_.get()), out.size() * 4);
    return out;
}

std::optional<std::uint32_t> XProperty::firstLong(xcb_atom_t expectedType) const {
    auto all = longs(expectedType);
    if (!all || all->empty()) return std::nullopt;
    return all->front();
}

std::optional<std::string> XProperty::bytes() const {
    if (!reply_ || reply_->type == XCB_ATOM_NONE || reply_->format != 8) return std::nullopt;
    const int n = xcb_get_property_value_length(reply_.get());
    if (n < 0) return std::nullopt;
    const char* data = static_cast<const char*>(xcb_get_property_value(reply_.get()));
    return std::string(data, data + n);
}

}  // namespace loftwing
