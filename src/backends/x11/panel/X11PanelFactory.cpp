#include "backends/x11/panel/X11PanelFactory.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/panel/X11Panel.h"

#include <string>

namespace loftwing {

X11PanelFactory::X11PanelFactory(XConnection& x, XEventPump& pump, QtMainLoop& loop, Screens& screens,
                                 const std::optional<X11CaptureExtensions>& extensions)
    : x_(x), pump_(pump), loop_(loop), screens_(screens), ext_(extensions), rootStack_(x), lateEvents_(pump, loop) {
    if (ext_) renderer_.emplace(x_, *ext_);
    token_ = pump_.addHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
    // The current desktop comes with the root window's property changes;
    // add them to whatever else our connection asked of the root.
    xcb_connection_t* c = x_.connection();
    XErrorLog& errors = x_.errors();
    auto a = errors.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(c, x_.root()),
                          {"panels: the root's event mask"});
    if (a && !(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, x_.root(), XCB_CW_EVENT_MASK, &mask);
    }
    static const char opacity[] = "_NET_WM_WINDOW_OPACITY";
    const std::string selection = "_NET_WM_CM_S" + std::to_string(x_.screenNumber());
    const auto opacityCookie = xcb_intern_atom(c, 0, sizeof opacity - 1, opacity);
    const auto selectionCookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(selection.size()), selection.data());
    auto atom = errors.reply(xcb_intern_atom_reply, opacityCookie, {"panels: interning _NET_WM_WINDOW_OPACITY"});
    if (atom) opacityAtom_ = atom->atom;
    auto selectionAtom = errors.reply(xcb_intern_atom_reply, selectionCookie, {"panels: interning _NET_WM_CM_Sn"});
    if (selectionAtom) compositingSelection_ = selectionAtom->atom;
    readCurrentDesktop();
    primaryHeight_ = screens_.primaryHeight();
}

X11PanelFactory::~X11PanelFactory() {
    pump_.removeHandler(token_);
    if (alphaSurface_) xcb_free_colormap(x_.connection(), alphaSurface_->colormap);
}

X11PanelFactory::Surface X11PanelFactory::panelSurface() {
    thread_.assertOnOwnThread();
    xcb_connection_t* c = x_.connection();
    const xcb_screen_t* screen = x_.screen();
    const Surface plain{screen->root_visual, screen->root_depth, XCB_COPY_FROM_PARENT,
                        ext_ ? ext_->formatForVisual(x_, screen->root_visual) : xcb_render_pictformat_t{XCB_NONE}};
    if (!ext_ || !compositingManagerRuns()) return plain;
    if (alphaSurface_) return *alphaSurface_;
    // A 32-bit TrueColor visual whose picture format is the ARGB one.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            if (ext_->formatForVisual(x_, v.data->visual_id) != ext_->argb32) continue;
            const xcb_colormap_t colormap = xcb_generate_id(c);
            if (!x_.check(xcb_create_colormap_checked(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root,
                                                      v.data->visual_id),
                          {"panels: making the ARGB colormap"}))
                return plain;
            alphaSurface_ = Surface{v.data->visual_id, 32, colormap, ext_->argb32};
            return *alphaSurface_;
        }
    }
    return plain;
}

std::shared_ptr<Panel> X11PanelFactory::makePanel(const Rect& contentRect, const PanelConfiguration& configuration) {
    thread_.assertOnOwnThread();
    auto panel = X11Panel::make(*this, contentRect, configuration);
    drainSoon();
    if (panel->window() != XCB_WINDOW_NONE) panels_[panel->window()] = panel;
    return panel;
}

void X11PanelFactory::screensChanged() {
    thread_.assertOnOwnThread();
    const double h = screens_.primaryHeight();
    if (h <= 0 || h == primaryHeight_) return;
    const double shift = h - primaryHeight_;
    primaryHeight_ = h;
    for (const auto& panel : livePanels()) panel->primaryHeightChanged(shift);
}

std::vector<std::shared_ptr<X11Panel>> X11PanelFactory::livePanels() const {
    std::vector<std::shared_ptr<X11Panel>> all;
    for (const auto& entry : panels_)
        if (auto panel = entry.second.lock()) all.push_back(panel);
    return all;
}

std::shared_ptr<X11Panel> X11PanelFactory::panelFor(xcb_window_t window) const {
    thread_.assertOnOwnThread();
    auto it = panels_.find(window);
    return it == panels_.end() ? nullptr : it->second.lock();
}

std::optional<X11RootStack::Role> X11PanelFactory::roleOf(xcb_window_t window) const {
    thread_.assertOnOwnThread();
    auto it = panels_.find(window);
    if (it == panels_.end()) return std::nullopt;
    auto panel = it->second.lock();
    return panel && panel->isMapped() && panel->isInFrontBand() ? X11RootStack::Role::Panel
                                                                : X11RootStack::Role::Hidden;
}

bool X11PanelFactory::compositingManagerRuns() {
    thread_.assertOnOwnThread();
    if (compositingSelection_ == XCB_ATOM_NONE) return false;
    xcb_connection_t* c = x_.connection();
    auto owner = x_.errors().reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, compositingSelection_),
                                   {"panels: the compositing manager's selection"});
    drainSoon();
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void X11PanelFactory::readCurrentDesktop() {
    std::uint32_t desktop = 0;
    XReply<xcb_generic_error_t> err;
    if (xcb_ewmh_get_current_desktop_reply(x_.ewmh(), xcb_ewmh_get_current_desktop(x_.ewmh(), x_.screenNumber()),
                                           &desktop, XReplyOut(err)))
        currentDesktop_ = desktop;
    else currentDesktop_.reset();
    x_.errors().report(err, {"panels: reading _NET_CURRENT_DESKTOP"});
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
        for (const auto& panel : livePanels()) panel->desktopChanged();
        return;
    }
    default: return;
    }
    if (auto panel = panelFor(window)) panel->handleEvent(event);
}

}  // namespace loftwing
