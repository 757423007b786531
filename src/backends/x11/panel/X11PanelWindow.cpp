#include "backends/x11/panel/X11PanelWindow.h"

#include <unistd.h>

#include <string>

namespace loftwing {

namespace {

constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

void setString(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& s) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(s.size()), s.data());
}

}  // namespace

X11PanelWindow::X11PanelWindow(X11PanelFactory& factory, const Rect& frame) : factory_(factory), frame_(frame) {
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    const xcb_screen_t* screen = x.screen();
    id_ = xcb_generate_id(c);
    const xcb_rectangle_t r = rootRect();
    surface_ = factory_.panelSurface();
    // No background: the panel paints all of itself, and nothing is cleared
    // in between. (A border pixel and a colormap of its own, which a visual
    // other than the root's needs.)
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, 1, kEventMask, surface_.colormap};
    if (!x.check(xcb_create_window_checked(c, surface_.depth, id_, screen->root, r.x, r.y, r.width, r.height, 0,
                                           XCB_WINDOW_CLASS_INPUT_OUTPUT, surface_.visual,
                                           XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                                               XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                                           values),
                 {"panel: making the window"})) {
        id_ = XCB_WINDOW_NONE;
        return;
    }
    // Who it is, for tools and compositors.
    xcb_ewmh_connection_t* e = x.ewmh();
    setString(c, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Loftwing");
    setString(c, id_, e->_NET_WM_NAME, e->UTF8_STRING, "Loftwing");
    static const char wmClass[] = "loftwing\0Loftwing";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_ewmh_set_wm_pid(e, id_, pid);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) setString(c, id_, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
    xcb_atom_t utility = e->_NET_WM_WINDOW_TYPE_UTILITY;
    xcb_ewmh_set_wm_window_type(e, id_, 1, &utility);
}

X11PanelWindow::~X11PanelWindow() { destroy(); }

void X11PanelWindow::destroy() {
    thread_.assertOnOwnThread();
    if (id_ == XCB_WINDOW_NONE) return;
    XConnection& x = factory_.connection();
    xcb_destroy_window(x.connection(), id_);
    x.flush();
    id_ = XCB_WINDOW_NONE;
}

void X11PanelWindow::setFrame(const Rect& frame) {
    thread_.assertOnOwnThread();
    frame_ = frame;
    if (id_ == XCB_WINDOW_NONE) return;
    const xcb_rectangle_t r = rootRect();
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(r.x)),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(r.y)), r.width, r.height};
    xcb_configure_window(factory_.connection().connection(), id_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    factory_.connection().flush();
}

void X11PanelWindow::primaryHeightChanged(double shift) {
    thread_.assertOnOwnThread();
    frame_.origin.y += shift;
}

}  // namespace loftwing
