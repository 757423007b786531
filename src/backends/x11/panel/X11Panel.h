#pragma once

#include "backends/x11/panel/X11PanelEventDelivery.h"
#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelOpacity.h"
#include "backends/x11/panel/X11PanelRenderer.h"
#include "backends/x11/panel/X11PanelStacking.h"
#include "backends/x11/panel/X11PanelWindow.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Panel.h"

#include <QMenu>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace loftwing {

// A floating copy's panel on X11: an override-redirect window of our own
// connection, which the window manager neither decorates nor manages. The
// panel joins the parts that do its jobs, each on the same window:
//
// - X11PanelWindow: the window itself, made with its properties, and the
//   panel's frame on the root window;
// - X11PanelStacking: ordered in or out, levels, desktops, mapping and the
//   place in the root's stack (why the window is unmanaged, and what levels
//   mean on X11, are told there);
// - X11PanelOpacity: alpha and fades;
// - X11PanelRenderer: the content view tree drawn into the window, each new
//   frame of the copy among it;
// - X11PanelEventDelivery: pointer events to the receiver, window drags and
//   tracking loops.
//
// Main thread only.
class X11Panel : public Panel, public std::enable_shared_from_this<X11Panel> {
    // Only make() makes a panel: its parts learn its lifetime there.
    struct Key {
        explicit Key() = default;
    };

public:
    // How often a waiting loop checks that a button is still held.
    static constexpr int buttonCheckMilliseconds = X11PanelEventDelivery::buttonCheckMilliseconds;

    static std::shared_ptr<X11Panel> make(X11PanelFactory& factory, const Rect& contentRect,
                                          const PanelConfiguration& configuration);
    X11Panel(Key, X11PanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration);
    ~X11Panel() override;
    X11Panel(const X11Panel&) = delete;
    X11Panel& operator=(const X11Panel&) = delete;

    // Panel
    Rect frame() const override { return window_.frame(); }
    void setFrame(const Rect& frame, bool display) override;
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderBack() override;
    void orderOut() override;
    bool isVisible() const override { return stacking_.isOrderedIn(); }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double durationSeconds) override;
    void setCollectionBehavior(std::uint32_t behavior) override;
    Point convertPointToScreen(Point windowPoint) const override;
    std::optional<Screen> screen() const override;
    void setContentView(std::shared_ptr<View> view) override;
    void setEventReceiver(std::weak_ptr<PanelEventReceiver> receiver) override {
        events_.setReceiver(std::move(receiver));
    }
    void performWindowDrag(const InputEvent& mouseDown) override;
    std::optional<InputEvent> nextEventMatching(std::uint64_t mask) override;
    // An input region of nothing (XFixes): the server hands the pointer's
    // events to the window beneath.
    void setIgnoresMouseEvents(bool ignores) override;
    void popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) override;

    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    // The context menu's widget while one was popped up; for tests.
    QMenu* contextMenu() const { return contextMenu_.get(); }

    xcb_window_t window() const { return window_.id(); }
    // Mapped: ordered in, on the current desktop, and not behind while a
    // compositing manager runs.
    bool isMapped() const { return stacking_.isMapped(); }
    int level() const { return stacking_.level(); }
    double alpha() const { return opacity_.alpha(); }
    bool isInFrontBand() const { return stacking_.isInFrontBand(); }
    std::uint32_t collectionBehavior() const { return stacking_.collectionBehavior(); }
    // The desktop the panel belongs to while it does not join all of them.
    std::optional<std::uint32_t> homeDesktop() const { return stacking_.homeDesktop(); }
    const std::shared_ptr<View>& contentView() const { return renderer_.contentView(); }

    // From the factory.
    void handleEvent(const xcb_generic_event_t& event);
    void desktopChanged();
    // The primary screen's height changed by shift (the factory's new height
    // less the old one).
    void primaryHeightChanged(double shift);
    // Draws the panel now; flushNow false leaves the flush to the end of
    // the loop's turn (a new frame: all copies' frames in one write).
    void repaint(bool flushNow = true);
    // Runs after each repaint that drew something; for measurements.
    void setAfterRepaint(std::function<void()> hook);

private:
    X11PanelFactory& factory_;
    const PanelConfiguration configuration_;
    // Declared in the order they are made: each part works on the window,
    // and the drawing and the events ask the stacking whether it shows.
    X11PanelWindow window_;
    X11PanelStacking stacking_;
    X11PanelOpacity opacity_;
    X11PanelRenderer renderer_;
    X11PanelEventDelivery events_;
    bool ignoresMouseEvents_ = false;
    std::unique_ptr<QMenu> contextMenu_;  // made on first use
    std::shared_ptr<Menu> contextModel_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
