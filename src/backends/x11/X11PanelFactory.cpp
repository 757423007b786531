#include "backends/x11/X11PanelFactory.h"

#include "backends/x11/X11Panel.h"
#include "backends/x11/XReply.h"

namespace loftwing {

X11PanelFactory::X11PanelFactory(XConnection& x, XEventPump& pump, QtMainLoop& loop, Screens& screens,
                                 const std::optional<X11CaptureExtensions>& extensions)
    : x_(x), pump_(pump), loop_(loop), screens_(screens), ext_(extensions), lateEvents_(pump, loop) {
    if (ext_) renderer_.emplace(x_, *ext_);
    token_ = pump_.addHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // The current desktop comes with the root window's property changes;
    // add them to whatever else our connection asked of the root.
    xcb_connection_t* c = x_.connection();
    XReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, x_.root()), nullptr));
    if (a && !(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, x_.root(), XCB_CW_EVENT_MASK, &mask);
    }
    static const char opacity[] = "_NET_WM_WINDOW_OPACITY";
    XReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof opacity - 1, opacity), nullptr));
    if (atom) opacityAtom_ = atom->atom;
    readCurrentDesktop();
    primaryHeight(true);
}

X11PanelFactory::~X11PanelFactory() { pump_.removeHandler(token_); }

std::shared_ptr<Panel> X11PanelFactory::makePanel(const Rect& contentRect, const PanelConfiguration& configuration) {
    thread_.assertOnOwnThread();
    auto panel = std::make_shared<X11Panel>(*this, contentRect, configuration);
    drainSoon();
    if (panel->window() != XCB_WINDOW_NONE) panels_[panel->window()] = panel;
    return panel;
}

double X11PanelFactory::primaryHeight(bool refresh) {
    if (refresh || primaryHeight_ <= 0) {
        const double h = screens_.primaryHeight();
        if (h > 0) primaryHeight_ = h;
    }
    return primaryHeight_;
}

std::shared_ptr<X11Panel> X11PanelFactory::panelFor(xcb_window_t window) const {
    auto it = panels_.find(window);
    return it == panels_.end() ? nullptr : it->second.lock();
}

void X11PanelFactory::readCurrentDesktop() {
    std::uint32_t desktop = 0;
    xcb_generic_error_t* err = nullptr;
    if (xcb_ewmh_get_current_desktop_reply(x_.ewmh(), xcb_ewmh_get_current_desktop(x_.ewmh(), x_.screenNumber()),
                                           &desktop, &err))
        currentDesktop_ = desktop;
    else
        currentDesktop_.reset();
    std::free(err);
}

void X11PanelFactory::handleEvent(const xcb_generic_event_t& event) {
    xcb_window_t window = XCB_WINDOW_NONE;
    switch (event.response_type & 0x7f) {
        case XCB_EXPOSE: window = reinterpret_cast<const xcb_expose_event_t&>(event).window; break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY: window = reinterpret_cast<const xcb_button_press_event_t&>(event).event; break;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: window = reinterpret_cast<const xcb_enter_notify_event_t&>(event).event; break;
        case XCB_PROPERTY_NOTIFY: {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (p.window != x_.root() || p.atom != x_.ewmh()->_NET_CURRENT_DESKTOP) return;
            readCurrentDesktop();
            // A panel may go while another one is told.
            std::vector<std::shared_ptr<X11Panel>> all;
            for (const auto& entry : panels_)
                if (auto panel = entry.second.lock()) all.push_back(panel);
            for (const auto& panel : all) panel->desktopChanged();
            return;
        }
        default: return;
    }
    if (auto panel = panelFor(window)) panel->handleEvent(event);
}

}  // namespace loftwing
