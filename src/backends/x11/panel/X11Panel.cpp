#include "backends/x11/panel/X11Panel.h"

#include "backends/linux/shell/QtMenuFill.h"

#include <xcb/xfixes.h>

namespace loftwing {

std::shared_ptr<X11Panel> X11Panel::make(X11PanelFactory& factory, const Rect& contentRect,
                                         const PanelConfiguration& configuration) {
    auto panel = std::make_shared<X11Panel>(Key{}, factory, contentRect, configuration);
    // What a part posts or hooks holds the whole panel while it runs, as
    // the part's own pointer into it.
    panel->opacity_.bindLifetime(std::shared_ptr<X11PanelOpacity>(panel, &panel->opacity_));
    panel->renderer_.bindLifetime(std::shared_ptr<X11PanelRenderer>(panel, &panel->renderer_));
    panel->events_.bindLifetime(std::shared_ptr<X11PanelEventDelivery>(panel, &panel->events_));
    return panel;
}

X11Panel::X11Panel(Key, X11PanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration)
    : factory_(factory),
      configuration_(configuration),
      window_(factory, contentRect),
      stacking_(factory, window_),
      opacity_(factory, window_),
      renderer_(factory, window_, stacking_),
      events_(factory, window_, stacking_) {
    // What the window was made with goes to the server now.
    if (window_.id() != XCB_WINDOW_NONE) factory_.connection().flush();
}

X11Panel::~X11Panel() {
    // The menu may be inside one of its own signals (its row unpinned the
    // copy): let Qt delete it after.
    if (contextMenu_) {
        contextMenu_->close();
        contextMenu_.release()->deleteLater();
    }
    // In this order, as the server always saw it: the fade stops, the factory
    // forgets the window, its pictures go, then the window, and only after
    // this body, with the renderer, the content view, whose release may free
    // pictures of its own. (The parts' own destructors would free the
    // pictures and the view before the window.)
    opacity_.stopFade();
    if (window_.id() == XCB_WINDOW_NONE) return;
    factory_.forget(window_.id());
    renderer_.freePictures();
    window_.destroy();
}

// --- Geometry --------------------------------------------------------------

void X11Panel::setFrame(const Rect& frame, bool display) {
    thread_.assertOnOwnThread();
    const bool resized = frame.size != window_.frame().size;
    window_.setFrame(frame);
    renderer_.fitContentView();
    // A move keeps the drawing (the server moves it; what comes into view is
    // exposed); a new size scales the picture anew.
    if (!resized) return;
    if (display) renderer_.repaint();
    else renderer_.scheduleRepaint();
}

void X11Panel::primaryHeightChanged(double shift) { window_.primaryHeightChanged(shift); }

Point X11Panel::convertPointToScreen(Point p) const {
    const Rect& frame = window_.frame();
    return {frame.x() + p.x, frame.y() + p.y};
}

std::optional<Screen> X11Panel::screen() const { return factory_.screens().screenHoldingMostOf(window_.frame()); }

// --- Order, levels, desktops, alpha ----------------------------------------

void X11Panel::setLevel(int level) {
    thread_.assertOnOwnThread();
    stacking_.setLevel(level);
}

void X11Panel::orderFrontRegardless() {
    thread_.assertOnOwnThread();
    stacking_.orderFront();
}

void X11Panel::orderBack() {
    thread_.assertOnOwnThread();
    stacking_.orderBack();
}

void X11Panel::orderOut() {
    thread_.assertOnOwnThread();
    stacking_.orderOut();
    events_.wake();  // a loop waiting for this panel's events waits no more
}

void X11Panel::setCollectionBehavior(std::uint32_t behavior) {
    thread_.assertOnOwnThread();
    stacking_.setCollectionBehavior(behavior);
}

void X11Panel::desktopChanged() { stacking_.desktopChanged(); }

void X11Panel::setAlpha(double alpha) {
    thread_.assertOnOwnThread();
    opacity_.setAlpha(alpha);
}

void X11Panel::animateAlpha(double alpha, double durationSeconds) {
    thread_.assertOnOwnThread();
    opacity_.animateAlpha(alpha, durationSeconds);
}

// --- Drawing ---------------------------------------------------------------

void X11Panel::setContentView(std::shared_ptr<View> view) {
    thread_.assertOnOwnThread();
    renderer_.setContentView(std::move(view));
}

void X11Panel::repaint(bool flushNow) { renderer_.repaint(flushNow); }

void X11Panel::setAfterRepaint(std::function<void()> hook) {
    thread_.assertOnOwnThread();
    renderer_.afterRepaint = std::move(hook);
}

// --- Input -----------------------------------------------------------------

void X11Panel::handleEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) == XCB_EXPOSE) {
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) renderer_.scheduleRepaint();
        return;
    }
    events_.handleEvent(event);
}

std::optional<InputEvent> X11Panel::nextEventMatching(std::uint64_t mask) {
    thread_.assertOnOwnThread();
    auto keep = shared_from_this();
    return events_.nextEventMatching(mask);
}

void X11Panel::performWindowDrag(const InputEvent& mouseDown) {
    thread_.assertOnOwnThread();
    auto keep = shared_from_this();
    events_.performWindowDrag(mouseDown, *this);
}

// --- Click-through and the context menu -----------------------------------

void X11Panel::setIgnoresMouseEvents(bool ignores) {
    thread_.assertOnOwnThread();
    ignoresMouseEvents_ = ignores;
    // XFixes 2 is what the capture negotiated on this connection; without
    // it the panel goes on taking the pointer.
    if (window_.id() == XCB_WINDOW_NONE || !factory_.extensions()) return;
    xcb_connection_t* c = factory_.connection().connection();
    if (ignores) {
        const xcb_xfixes_region_t nothing = xcb_generate_id(c);
        xcb_xfixes_create_region(c, nothing, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, window_.id(), XCB_SHAPE_SK_INPUT, 0, 0, nothing);
        xcb_xfixes_destroy_region(c, nothing);
    } else {
        // No region: the input shape is the whole window again.
        xcb_xfixes_set_window_shape_region(c, window_.id(), XCB_SHAPE_SK_INPUT, 0, 0, XCB_XFIXES_REGION_NONE);
    }
    factory_.connection().flush();
}

void X11Panel::popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) {
    thread_.assertOnOwnThread();
    if (!menu) return;
    if (menu->needsUpdate) menu->needsUpdate(*menu);
    if (!contextMenu_) contextMenu_ = std::make_unique<QMenu>();
    QtMenuFill::fill(*contextMenu_, menu);
    // The model lives while the menu shows it: its rows hold it weakly.
    contextModel_ = std::move(menu);
    // The point on the root window: screen coordinates have y upwards.
    const Point screen = convertPointToScreen(windowPoint);
    const QPoint at(static_cast<int>(screen.x), static_cast<int>(factory_.primaryHeight() - screen.y));
    contextMenu_->popup(at);
}

}  // namespace loftwing
