#include "backends/x11/windows/X11ClientWindow.h"

#include "backends/x11/connection/XProperty.h"
#include "backends/x11/connection/XReply.h"
#include "backends/x11/connection/XText.h"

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
    xcb_get_property_cookie_t netName, name, wmClass, type, netState, wmState, desktop, shadow, protocols;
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
        XProperty::request(c, w, e->WM_PROTOCOLS, 64),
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
    XErrorLog& errors = x.errors();
    const xcb_ewmh_connection_t& e = *x.ewmh();
    bool gone = false;
    auto replyOf = [&](auto reply) {
        if (!reply) gone = true;
        return reply;
    };
    // Every request may meet a window destroyed since it was listed; the
    // window is then left out.
    const XErrorSite site{"client window: reading a listed window", kWindowGoneErrors};
    auto attrs = replyOf(errors.reply(xcb_get_window_attributes_reply, k.attributes, site));
    auto geom = replyOf(errors.reply(xcb_get_geometry_reply, k.geometry, site));
    auto origin = replyOf(errors.reply(xcb_translate_coordinates_reply, k.origin, site));
    const XProperty netName = XProperty::take(errors, k.netName, site);
    const XProperty name = XProperty::take(errors, k.name, site);
    const XProperty wmClass = XProperty::take(errors, k.wmClass, site);
    const XProperty type = XProperty::take(errors, k.type, site);
    const XProperty netState = XProperty::take(errors, k.netState, site);
    const XProperty wmState = XProperty::take(errors, k.wmState, site);
    const XProperty desktop = XProperty::take(errors, k.desktop, site);
    const XProperty shadow = XProperty::take(errors, k.shadow, site);
    const XProperty protocols = XProperty::take(errors, k.protocols, site);
    const std::optional<X11WindowOwner> owner = X11WindowOwner::take(errors, k.owner);
    if (!owner) gone = true;
    for (const XProperty* p : {&netName, &name, &wmClass, &type, &netState, &wmState, &desktop, &shadow, &protocols})
        if (p->failed()) gone = true;
    if (gone) return std::nullopt;

    X11ClientWindow out;
    out.id = w;
    out.owner = *owner;
    const XText::Encodings enc{e.UTF8_STRING, x.atoms().compoundText};
    out.name = nameOf(netName, name, enc);
    if (auto bytes = wmClass.bytes(); bytes && wmClass.type() == XCB_ATOM_STRING)
        out.className = XText::wmClassClass(*bytes);
    out.layer = layerForTypes(e, type.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{}), out.desktopElement);
    const auto states = netState.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    const bool hiddenState = std::find(states.begin(), states.end(), e._NET_WM_STATE_HIDDEN) != states.end();
    const bool iconic = wmState.firstLong(x.atoms().wmState) == kIconicState;
    out.minimised = hiddenState || iconic;
    out.viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    out.desktop = desktop.firstLong(XCB_ATOM_CARDINAL);
    out.shadow = X11ShadowMargin::fromProperty(shadow, geom->width, geom->height);
    out.bounds = out.shadow.visible(Rect(origin->dst_x, origin->dst_y, geom->width, geom->height));
    const auto offered = protocols.longs(XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
    out.answersPing = std::find(offered.begin(), offered.end(), e._NET_WM_PING) != offered.end();
    return out;
}

}  // namespace

bool X11ClientWindow::onScreen(std::optional<std::uint32_t> currentDesktop) const {
    return offscreenCause(currentDesktop) == nullptr;
}

const char* X11ClientWindow::offscreenCause(std::optional<std::uint32_t> currentDesktop) const {
    if (desktop && currentDesktop && *desktop != kAllDesktops && *desktop != *currentDesktop)
        return WindowOffscreenCause::OnAnotherDesktop;
    if (minimised) return WindowOffscreenCause::Minimised;
    if (!viewable) return WindowOffscreenCause::Unmapped;
    return nullptr;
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
