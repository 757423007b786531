#include "backends/x11/connection/XConnection.h"

#include "backends/x11/connection/XReply.h"

#include <algorithm>
#include <cstdlib>

namespace loftwing {

namespace {

const char* connectionErrorText(int code) {
    switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension the connection needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "request too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name cannot be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    default: return "the X server cannot be reached or refused the connection";
    }
}

}  // namespace

std::unique_ptr<XConnection> XConnection::open(const std::string& display, std::string& error) {
    const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    if (!name || !*name) {
        error = "no X display: the DISPLAY environment variable is not set";
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name, &screenNumber);
    if (int code = xcb_connection_has_error(c)) {
        error = std::string("cannot open the X display \"") + name + "\": " + connectionErrorText(code);
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<XConnection> conn(new XConnection(c, screenNumber));
    if (!conn->initAtoms(error)) return nullptr;
    return conn;
}

XConnection::XConnection(xcb_connection_t* c, int screenNumber)
    : connection_(c), screenNumber_(screenNumber), errors_(c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
    screen_ = it.rem ? it.data : nullptr;
}

void XConnection::flushSoon() {
    flushThread_.assertOnOwnThread();
    if (!flushScheduler_) {
        flush();
        return;
    }
    if (flushPending_) return;
    flushPending_ = true;
    flushScheduler_([this] {
        flushPending_ = false;
        flush();
    });
}

XConnection::~XConnection() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
}

bool XConnection::initAtoms(std::string& error) {
    if (!screen_) {
        error = "the X display has no screen " + std::to_string(screenNumber_);
        return false;
    }
    // All interning requests go out before the first reply is awaited.
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    const char* names[] = {"WM_STATE", "WM_CHANGE_STATE", "COMPOUND_TEXT", "_GTK_FRAME_EXTENTS"};
    xcb_atom_t* slots[] = {&atoms_.wmState, &atoms_.wmChangeState, &atoms_.compoundText, &atoms_.gtkFrameExtents};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0,
                                     static_cast<std::uint16_t>(std::char_traits<char>::length(names[i])), names[i]);

    XReply<xcb_generic_error_t> err;
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, XReplyOut(err)) != 0;
    errors_.report(err, {"connection: interning the EWMH atoms"});
    bool ok = ewmhReady_;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto r = errors_.reply(xcb_intern_atom_reply, cookies[i], {"connection: interning an atom"});
        if (r) *slots[i] = r->atom;
        else ok = false;
    }
    if (!ok) error = "the X server did not answer the atom requests";
    return ok;
}

bool XConnection::check(xcb_void_cookie_t cookie, const XErrorSite& site) {
    return !errors_.check(cookie, site) && !broken();
}

std::string XConnection::windowManagerProblem() {
    if (broken()) return "the connection to the X server is broken";
    xcb_get_property_cookie_t rootCheck = xcb_ewmh_get_supporting_wm_check(&ewmh_, root());
    xcb_window_t checkWindow = XCB_WINDOW_NONE;
    XReply<xcb_generic_error_t> err;
    const bool hasCheck = xcb_ewmh_get_supporting_wm_check_reply(&ewmh_, rootCheck, &checkWindow, XReplyOut(err)) != 0;
    errors_.report(err, {"connection: reading the root's _NET_SUPPORTING_WM_CHECK"});
    if (!hasCheck || checkWindow == XCB_WINDOW_NONE)
        return "no window manager is running (the root window has no _NET_SUPPORTING_WM_CHECK)";
    // A window manager that left a stale property behind: the check window
    // is gone or no longer points at itself.
    xcb_window_t self = XCB_WINDOW_NONE;
    const bool selfOk = xcb_ewmh_get_supporting_wm_check_reply(
                            &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, checkWindow), &self, XReplyOut(err)) != 0;
    // BadWindow: the check window of a window manager that has gone.
    errors_.report(err, {"connection: reading the check window's _NET_SUPPORTING_WM_CHECK", {XCB_WINDOW}});
    if (!selfOk || self != checkWindow)
        return "the window manager's _NET_SUPPORTING_WM_CHECK window is stale; no window manager seems to run";
    const auto supported = supportedAtoms();
    auto has = [&](xcb_atom_t a) { return std::find(supported.begin(), supported.end(), a) != supported.end(); };
    std::string missing;
    if (!has(ewmh_._NET_CLIENT_LIST_STACKING)) missing += " _NET_CLIENT_LIST_STACKING";
    if (!has(ewmh_._NET_ACTIVE_WINDOW)) missing += " _NET_ACTIVE_WINDOW";
    if (!missing.empty()) return "the window manager is not EWMH-compliant enough: it does not support" + missing;
    return {};
}

XRootState XConnection::rootState() {
    xcb_get_property_cookie_t stackingCookie = xcb_ewmh_get_client_list_stacking(&ewmh_, screenNumber_);
    xcb_get_property_cookie_t activeCookie = xcb_ewmh_get_active_window(&ewmh_, screenNumber_);
    xcb_get_property_cookie_t desktopCookie = xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_);

    // xfwm4 publishes its stacking list only once it first restacks (a
    // desktop with a single window has none); until then its client list,
    // in the order the windows were mapped, stands in for it.
    xcb_get_property_cookie_t clientsCookie = xcb_ewmh_get_client_list(&ewmh_, screenNumber_);

    XRootState state;
    xcb_ewmh_get_windows_reply_t list{};
    XReply<xcb_generic_error_t> err;
    if (xcb_ewmh_get_client_list_stacking_reply(&ewmh_, stackingCookie, &list, XReplyOut(err))) {
        state.stacking = std::make_shared<const std::vector<xcb_window_t>>(list.windows,
                                                                           list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    errors_.report(err, {"connection: reading _NET_CLIENT_LIST_STACKING"});
    if (xcb_ewmh_get_client_list_reply(&ewmh_, clientsCookie, &list, XReplyOut(err))) {
        if (!state.stacking)
            state.stacking = std::make_shared<const std::vector<xcb_window_t>>(list.windows,
                                                                               list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    errors_.report(err, {"connection: reading _NET_CLIENT_LIST"});
    state.active = takeActiveWindow(activeCookie);
    std::uint32_t desktop = 0;
    if (xcb_ewmh_get_current_desktop_reply(&ewmh_, desktopCookie, &desktop, XReplyOut(err)))
        state.currentDesktop = desktop;
    errors_.report(err, {"connection: reading _NET_CURRENT_DESKTOP"});
    return state;
}

std::optional<xcb_window_t> XConnection::activeWindow() {
    return takeActiveWindow(xcb_ewmh_get_active_window(&ewmh_, screenNumber_));
}

std::optional<xcb_window_t> XConnection::takeActiveWindow(xcb_get_property_cookie_t cookie) {
    xcb_window_t active = XCB_WINDOW_NONE;
    XReply<xcb_generic_error_t> err;
    const bool ok = xcb_ewmh_get_active_window_reply(&ewmh_, cookie, &active, XReplyOut(err)) != 0;
    errors_.report(err, {"connection: reading _NET_ACTIVE_WINDOW"});
    if (!ok) return std::nullopt;
    return active;
}

std::vector<xcb_atom_t> XConnection::supportedAtoms() {
    xcb_ewmh_get_atoms_reply_t atoms{};
    XReply<xcb_generic_error_t> err;
    if (!xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screenNumber_), &atoms, XReplyOut(err))) {
        errors_.report(err, {"connection: reading _NET_SUPPORTED"});
        return {};
    }
    std::vector<xcb_atom_t> out(atoms.atoms, atoms.atoms + atoms.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&atoms);
    return out;
}

bool XConnection::windowExists(xcb_window_t window) {
    // BadWindow is the answer asked for.
    return errors_.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(connection_, window),
                         {"connection: does the window exist", {XCB_WINDOW}}) != nullptr;
}

bool XConnection::selectRootPropertyChanges() { return selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE); }

bool XConnection::selectRootEvents(std::uint32_t mask) {
    // The event mask is one per client and window: what other parts asked for stays.
    auto a = errors_.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(connection_, root()),
                           {"connection: the root's event mask"});
    if (!a) return false;
    if ((a->your_event_mask & mask) == mask) return true;
    const std::uint32_t wanted = a->your_event_mask | mask;
    return check(xcb_change_window_attributes_checked(connection_, root(), XCB_CW_EVENT_MASK, &wanted),
                 {"connection: selecting the root's events"});
}

}  // namespace loftwing
