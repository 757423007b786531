#include "backends/x11/X11ClientWindow.h"

#include "backends/x11/XProperty.h"
#include "backends/x11/XReply.h"
#include "backends/x11/XText.h"

#include <algorithm>

namespace loftwing {

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kIconicState = 3;  // WM_STATE's IconicState

// Every request made for one window, sent together.
struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t netName, name, wmClass, type, netState, wmState, desktop, shadow;
    X11WindowOwner::Request owner;
};

Cookies send(XConnection& x, xcb_window_t w) {
    xcb_connection_t* c = x.connection();
    xcb_ewmh_connection_t* e = x.ewmh();
    return Cookies{
        xcb_get_window_attributes(c, w),
        xcb_get_geometry(c, w),
        xcb_translate_coordinates(c, w, x.root(), 0, 0),
        XProperty::request(c, w, e->_NET_WM_NAME),
        XProperty::request(c, w, XCB_ATOM_WM_NAME),
        XProperty::request(c, w, XCB_ATOM_WM_CLASS),
        XProperty::request(c, w, e->_NET_WM_WINDOW_TYPE, 64),
        XProperty::request(c, w, e->_NET_WM_STATE, 64),
        XProperty::request(c, w, x.atoms().wmState, 2),
        XProperty::request(c, w, e->_NET_WM_DESKTOP, 1),
        XProperty::request(c, w, x.atoms().gtkFrameExtents, 4),
        X11WindowOwner::request(c, w, e->_NET_WM_PID),
    };
}

// The first window type listed that this backend knows decides; a window
// with no known type is an ordinary one.
int layerForTypes(const xcb_ewmh_connection_t& e, const std::vector<std::uint32_t>& types, bool& desktop) {
    desktop = false;
    for (std::uint32_t t : types) {
        if (t == e._NET_WM_WINDOW_TYPE_NORMAL || t == e._NET_WM_WINDOW_TYPE_DIALOG) return X11WindowLayer::Normal;
        if (t == e._NET_WM_WINDOW_TYPE_DESKTOP) {
            desktop = true;
            return X11WindowLayer::Desktop;
        }
        if (t == e._NET_WM_WINDOW_TYPE_DOCK) return X11WindowLayer::Dock;
        if (t == e._NET_WM_WINDOW_TYPE_UTILITY || t == e._NET_WM_WINDOW_TYPE_TOOLBAR ||
            t == e._NET_WM_WINDOW_TYPE_SPLASH)
            return X11WindowLayer::Floating;
        if (t == e._NET_WM_WINDOW_TYPE_MENU || t == e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
            t == e._NET_WM_WINDOW_TYPE_POPUP_MENU || t == e._NET_WM_WINDOW_TYPE_COMBO)
            return X11WindowLayer::Menu;
        if (t == e._NET_WM_WINDOW_TYPE_NOTIFICATION) return X11WindowLayer::Notification;
        if (t == e._NET_WM_WINDOW_TYPE_TOOLTIP) return X11WindowLayer::Tooltip;
        if (t == e._NET_WM_WINDOW_TYPE_DND) return X11WindowLayer::DragAndDrop;
    }
    return X11WindowLayer::Normal;
}

std::optional<std::string> nameOf(const XProperty& netName, const XProperty& name, const XText::Encodings& enc) {
    if (auto bytes = netName.bytes(); bytes && netName.type() == enc.utf8String)
        if (auto s = XText::decode(*bytes, netName.type(), enc)) return s;
    if (auto bytes = name.bytes()) return XText::decode(*bytes, name.type(), enc);
    return std::nullopt;
}

// Collects every reply of one window, whether or not an earlier one failed,
// so that no reply is left waiting in the connection.
std::optional<X11ClientWindow> collect(XConnection& x, xcb_window_t w, const Cookies& k) {
    xcb_connection_t* c = x.connection();
    const xcb_ewmh_connection_t& e = *x.ewmh();
    bool gone = false;
    auto replyOf = [&](auto reply) {
        if (!reply) gone = true;
        return reply;
    };
    XReply<xcb_get_window_attributes_reply_t> attrs(replyOf(xcb_get_window_attributes_reply(c, k.attributes, nullptr)));
    XReply<xcb_get_geometry_reply_t> geom(replyOf(xcb_get_geometry_reply(c, k.geometry, nullptr)));
    XReply<xcb_translate_coordinates_reply_t> origin(replyOf(xcb_translate_coordinates_reply(c, k.origin, nullptr)));
    // (A null error pointer makes xcb discard the error; the missing reply tells.)
    const XProperty netName = XProperty::take(c, k.netName);
    const XProperty name = XProperty::take(c, k.name);
    const XProperty wmClass = XProperty::take(c, k.wmClass);
    const XProperty type = XProperty::take(c, k.type);
    const XProperty netState = XProperty::take(c, k.netState);
    const XProperty wmState = XProperty::take(c, k.wmState);
    const XProperty desktop = XProperty::take(c, k.desktop);
    const XProperty shadow = XProperty::take(c, k.shadow);
    const std::optional<X11WindowOwner> owner = X11WindowOwner::take(c, k.owner);
    if (!owner) gone = true;
    for (const XProperty* p : {&netName, &name, &wmClass, &type, &netState, &wmState, &desktop, &shadow})
        if (p->failed()) gone = true;
    if (gone) return std::nullopt;

    X11ClientWindow out;
    out.id = w;
    out.owner = *owner;
    const XText::Encodings enc{e.UTF8_STRING, x.atoms().compoundText};
    out.name = nameOf(netName, name, enc);
    if (auto bytes = wmClass.bytes(); bytes && wmClass.type() == XCB_ATOM_STRING) out.className = XText::wmClassClass(*bytes);
    out.layer = layerForTypes(e, type.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{}), out.desktopElement);
    const auto states = netState.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    const bool hiddenState = std::find(states.begin(), states.end(), e._NET_WM_STATE_HIDDEN) != states.end();
    const bool iconic = wmState.firstLong(x.atoms().wmState) == kIconicState;
    out.minimised = hiddenState || iconic;
    out.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    out.desktop = desktop.firstLong(XCB_ATOM_CARDINAL);
    out.shadow = X11ShadowMargin::fromProperty(shadow, geom->width, geom->height);
    out.bounds = out.shadow.visible(Rect(origin->dst_x, origin->dst_y, geom->width, geom->height));
    return out;
}

}  // namespace

bool X11ClientWindow::onScreen(std::optional<std::uint32_t> currentDesktop) const {
    if (!viewable || minimised) return false;
    if (!desktop || !currentDesktop || *desktop == kAllDesktops) return true;
    return *desktop == *currentDesktop;
}

std::vector<X11ClientWindow> X11ClientWindow::read(XConnection& x, const std::vector<xcb_window_t>& windows) {
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) cookies.push_back(send(x, w));
    std::vector<X11ClientWindow> out;
    out.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (auto info = collect(x, windows[i], cookies[i])) out.push_back(std::move(*info));
    return out;
}

}  // namespace loftwing
