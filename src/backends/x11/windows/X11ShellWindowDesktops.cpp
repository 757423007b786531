#include "backends/x11/windows/X11ShellWindowDesktops.h"

#include "backends/x11/connection/XReply.h"

#include <cstdint>
#include <cstring>

namespace loftwing {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const XReply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

void X11ShellWindowDesktops::showOnCurrentDesktop(WId window) {
    thread_.assertOnOwnThread();
    if (!c_) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const xcb_atom_t current = atom(c_, "_NET_CURRENT_DESKTOP");
    const xcb_atom_t desktopAtom = atom(c_, "_NET_WM_DESKTOP");
    const XReply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root, current, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4) return;
    std::uint32_t desktop = *static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
    // (Closing lets Qt's native window go; the one made for showing again
    // starts without the desktop it was on, so each showing says it anew.)
    const auto id = static_cast<xcb_window_t>(window);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(c_);
}

}  // namespace loftwing
