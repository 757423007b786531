#pragma once

#include "backends/linux/loop/QtMainLoop.h"
#include "backends/x11/capture/X11CaptureExtensions.h"
#include "backends/x11/capture/X11CaptureLateEvents.h"
#include "backends/x11/capture/X11ViewRenderer.h"
#include "backends/x11/connection/XConnection.h"
#include "backends/x11/connection/XEventPump.h"
#include "backends/x11/windows/X11RootStack.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/Screens.h"
#include "platform/overlay/Panel.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

class X11Panel;

// Makes the floating copies' panels (X11Panel) and serves what they share:
// the event pump's events for their windows, the current desktop, the
// primary screen's height, the renderer. Without RENDER (no extensions) the
// panels show nothing.
//
// Main thread only. Panels must go before their factory.
class X11PanelFactory : public PanelFactory {
public:
    X11PanelFactory(XConnection& x, XEventPump& pump, QtMainLoop& loop, Screens& screens,
                    const std::optional<X11CaptureExtensions>& extensions);
    ~X11PanelFactory() override;
    X11PanelFactory(const X11PanelFactory&) = delete;
    X11PanelFactory& operator=(const X11PanelFactory&) = delete;

    std::shared_ptr<Panel> makePanel(const Rect& contentRect, const PanelConfiguration& configuration) override;

    XConnection& connection() { return x_; }
    XEventPump& pump() { return pump_; }
    QtMainLoop& mainLoop() { return loop_; }
    Screens& screens() { return screens_; }
    X11ViewRenderer* renderer() { return renderer_ ? &*renderer_ : nullptr; }
    const std::optional<X11CaptureExtensions>& extensions() const { return ext_; }

    // The primary screen's height, which turns the panels' frames (screen
    // coordinates, y up) into root-window coordinates. Read at the start and
    // again when the screens change, never in between, so that every panel
    // converts with the same height.
    double primaryHeight() const { return primaryHeight_; }
    // After a screen change: takes the new primary height, and every panel
    // keeps its place on the root window (see X11Panel::primaryHeightChanged).
    void screensChanged();
    // _NET_CURRENT_DESKTOP; none when the window manager has no desktops.
    std::optional<std::uint32_t> currentDesktop() const { return currentDesktop_; }
    // The panel of a window, when it is one of ours.
    std::shared_ptr<X11Panel> panelFor(xcb_window_t window) const;

    void forget(xcb_window_t window) {
        thread_.assertOnOwnThread();
        panels_.erase(window);
    }
    // After a panel's round trip: see X11CaptureLateEvents.
    void drainSoon() { lateEvents_.drainSoon(); }
    // _NET_WM_WINDOW_OPACITY, which xcb-ewmh does not intern.
    xcb_atom_t opacityAtom() const { return opacityAtom_; }
    // The root's children as the panels' stacking sees them.
    X11RootStack& rootStack() { return rootStack_; }
    // The roles of our own windows in rootStack(): Panel for a mapped panel
    // in front, Hidden for our other panels, nothing for other windows.
    std::optional<X11RootStack::Role> roleOf(xcb_window_t window) const;
    // A compositing manager holds the screen's _NET_WM_CM_Sn selection now.
    bool compositingManagerRuns();

    // What a new panel is made with. While a compositing manager runs, a
    // visual with an alpha channel: what a copied window leaves transparent
    // inside its visible frame (the rounded corners of a GTK title bar)
    // then shows what is behind the copy instead of black. Otherwise the
    // root window's visual.
    struct Surface {
        xcb_visualid_t visual;
        std::uint8_t depth;
        xcb_colormap_t colormap;  // XCB_COPY_FROM_PARENT for the root's visual
        xcb_render_pictformat_t format;
    };
    Surface panelSurface();

private:
    void handleEvent(const xcb_generic_event_t& event);
    void readCurrentDesktop();
    // Held for the time of a call to each, since a panel may go while another one is told.
    std::vector<std::shared_ptr<X11Panel>> livePanels() const;

    XConnection& x_;
    XEventPump& pump_;
    QtMainLoop& loop_;
    Screens& screens_;
    std::optional<X11CaptureExtensions> ext_;
    std::optional<X11ViewRenderer> renderer_;
    XEventPump::Token token_ = 0;
    std::map<xcb_window_t, std::weak_ptr<X11Panel>> panels_;
    std::optional<std::uint32_t> currentDesktop_;
    double primaryHeight_ = 0;
    xcb_atom_t opacityAtom_ = XCB_ATOM_NONE;
    xcb_atom_t compositingSelection_ = XCB_ATOM_NONE;  // _NET_WM_CM_S<screen>
    std::optional<Surface> alphaSurface_;              // made on first use
    X11RootStack rootStack_;
    X11CaptureLateEvents lateEvents_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
