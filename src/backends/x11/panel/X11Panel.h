#pragma once

#include "backends/x11/capture/X11LayerPicture.h"
#include "backends/x11/capture/X11ViewRenderer.h"
#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelInput.h"
#include "backends/x11/windows/X11RootStack.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Panel.h"

#include <xcb/xcb.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QEventLoop;

namespace loftwing {

class Timer;

// A floating copy's panel on X11: an override-redirect window of our own
// connection, which the window manager neither decorates nor manages.
//
// - Why unmanaged: a managed "above" window goes under an active full-screen
//   window, and the copy may stand over a full-screen application. An
//   override-redirect window stays above everything the window manager
//   stacks, never takes the input focus (a click on it leaves
//   _NET_ACTIVE_WINDOW as it was), and shows on no taskbar or pager.
// - Levels: at or above the normal level (0) the panel stands above the
//   application windows (full-screen ones included) and below other
//   clients' menus, tooltips, notifications and docks (X11RootStack has the
//   rule); below it, beneath every other window, or off the screen while a
//   compositing manager runs. orderFrontRegardless puts it above our other
//   front panels when it comes forward and leaves it where it is when it is
//   in place already, so a reassertion sends nothing and never takes the top
//   from another program; orderBack puts it behind the other windows of its
//   band.
// - Desktops: an unmanaged window shows on every desktop. Without
//   CanJoinAllSpaces the panel belongs to the desktop that was current when
//   it came on screen and is unmapped while another desktop is current;
//   isVisible() still answers true then, as for a window on another Space.
// - Alpha is the _NET_WM_WINDOW_OPACITY property, which a compositing
//   manager applies; without one (Xvfb, a plain window manager) alpha and
//   fades have no visible effect and the panel shows at full opacity at once.
//   Shadows and a transparent background need a compositor as well; the
//   panel paints its whole area.
// - Drawing: the content view tree through X11ViewRenderer, on every change
//   of a layer or the tree (coalesced to one repaint per loop turn), on
//   expose and after each setFrame. Where the tree has drawings of its own
//   (visible grips), those parts are drawn off screen first and copied in one
//   piece; the rest goes straight into the window.
// - Input: pointer events as X11PanelInput translates them, handed to the
//   receiver in order. While a window drag or a tracking loop waits, and
//   until what it left queued is handed out, events queue instead.
//
// Main thread only.
class X11Panel : public Panel, public std::enable_shared_from_this<X11Panel> {
public:
    // How often a waiting loop checks that a button is still held.
    static constexpr int buttonCheckMilliseconds = 100;

    X11Panel(X11PanelFactory& factory, const Rect& contentRect, const PanelConfiguration& configuration);
    ~X11Panel() override;
    X11Panel(const X11Panel&) = delete;
    X11Panel& operator=(const X11Panel&) = delete;

    // Panel
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame, bool display) override;
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderBack() override;
    void orderOut() override;
    bool isVisible() const override { return orderedIn_; }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double durationSeconds) override;
    void setCollectionBehavior(std::uint32_t behavior) override;
    Point convertPointToScreen(Point windowPoint) const override;
    std::optional<Screen> screen() const override;
    void setContentView(std::shared_ptr<View> view) override;
    void setEventReceiver(std::weak_ptr<PanelEventReceiver> receiver) override { receiver_ = std::move(receiver); }
    void performWindowDrag(const InputEvent& mouseDown) override;
    std::optional<InputEvent> nextEventMatching(std::uint64_t mask) override;

    xcb_window_t window() const { return window_; }
    // Mapped: ordered in, on the current desktop, and not behind while a
    // compositing manager runs.
    bool isMapped() const { return mapped_; }
    int level() const { return level_; }
    double alpha() const { return alpha_; }
    bool isInFrontBand() const { return level_ >= kNormalLevel; }
    std::uint32_t collectionBehavior() const { return behavior_; }
    // The desktop the panel belongs to while it does not join all of them.
    std::optional<std::uint32_t> homeDesktop() const { return homeDesktop_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }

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
    std::function<void()> afterRepaint;

private:
    static constexpr int kNormalLevel = 0;

    struct Pending {
        InputEvent event;
        Point root;
    };

    xcb_rectangle_t xRect() const;
    // Maps or unmaps the panel as its state asks; true when it mapped it now
    // (and stacked it).
    bool updateMapping();
    void stackFront(X11RootStack::Order order);
    void stackBack();
    void stackBottom();
    void scheduleRepaint();
    // Draws the tree with drawings of its own (the visible grips) at the
    // places given; false when the server refused a picture or buffer for it.
    bool paintAroundDrawings(X11ViewRenderer& renderer, const std::vector<xcb_rectangle_t>& drawn,
                             const xcb_rectangle_t& r);
    // Makes the layers of the tree repaint the panel when they change: all
    // of them, or (rehook false) those not hooked yet.
    void hookLayers(View& view, bool rehook);
    // A layer of the tree changed: a new frame of the copy is composited
    // alone when the last repaint found it to be all the tree shows.
    void layerChanged(const Layer& layer);
    void writeOpacity();
    void stopFade();

    // Input.
    void receive(Pending pending);
    void deliver(const Pending& pending);
    InputEvent handOut(const Pending& pending) const;
    void scheduleFlush();
    void flush();
    // The next queued event of a type in the mask, waiting for one.
    std::optional<Pending> takeNext(std::uint64_t mask);
    std::optional<Pending> takeQueued(std::uint64_t mask);
    bool buttonHeld();
    void wake();

    X11PanelFactory& factory_;
    const PanelConfiguration configuration_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    X11PanelFactory::Surface surface_{};  // its visual, depth, colormap and picture format
    xcb_render_picture_t windowPicture_ = XCB_NONE;
    // The window's picture clipped to leave the drawings out, and what it
    // was clipped for; the buffer their parts are drawn in first.
    xcb_render_picture_t aroundPicture_ = XCB_NONE;
    std::vector<xcb_rectangle_t> aroundRects_;
    std::pair<int, int> aroundSize_{0, 0};
    std::shared_ptr<X11LayerPicture> backBuffer_;
    Rect frame_;
    int level_ = kNormalLevel;
    bool orderedIn_ = false;
    bool front_ = true;  // the last order was to the front
    bool mapped_ = false;
    std::uint32_t behavior_ = 0;
    std::optional<std::uint32_t> homeDesktop_;
    double alpha_ = 1.0;
    std::shared_ptr<Timer> fadeTimer_;
    std::shared_ptr<View> contentView_;
    bool repaintPending_ = false;
    // Found by the last repaint, forgotten at any change of the tree.
    std::optional<X11ViewRenderer::SoleLayer> soleLayer_;

    std::weak_ptr<PanelEventReceiver> receiver_;
    X11PanelInput input_;
    std::deque<Pending> queued_;
    int waiting_ = 0;  // nested loops waiting for events
    bool flushPending_ = false;
    bool woken_ = false;
    bool grabLost_ = false;
    std::vector<QEventLoop*> loops_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
