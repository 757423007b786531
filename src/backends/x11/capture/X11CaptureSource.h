#pragma once

#include "backends/x11/capture/X11CaptureExtensions.h"
#include "backends/x11/capture/X11LayerPicture.h"
#include "backends/x11/connection/XConnection.h"
#include "backends/x11/windows/X11ShadowMargin.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <xcb/damage.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace loftwing {

// One captured client window: redirected off screen (XComposite, automatic
// mode, so the server still shows it as usual), its contents named as a
// pixmap, and watched for changes (DAMAGE, level non-empty), for resizes,
// maps and its end (StructureNotify) and for its shadow margin
// (PropertyChange of _GTK_FRAME_EXTENTS).
//
// - The picture shows the window's visible frame: the named pixmap less the
//   shadow margin its client draws (X11ShadowMargin), read anew with every
//   naming and whenever the property changes.
//
// - The named pixmap is frozen at its size once the window is resized, and
//   it is lost for good when the window is unmapped and mapped again; it is
//   named anew after each of both. Naming fails with BadMatch while the
//   window is unmapped: the last picture then stays.
// - Right after the redirection the pixmap holds what the screen showed
//   there, windows covering the target included, until the target repaints
//   what it had covered. The source therefore counts as settled only once
//   damage has been quiet for settleQuiet seconds after the first report,
//   or settleLimit seconds have passed.
// - Damage is reported once until it is taken (subtracted): a stream takes
//   it when it hands out a frame and while a change waits for its frame, so
//   the next change is reported; changes that come quicker than the frames
//   merge into one frame.
//
// Main thread only; the capture service feeds it its events.
class X11CaptureSource : public std::enable_shared_from_this<X11CaptureSource> {
public:
    static constexpr double settleQuiet = 0.03;
    static constexpr double settleLimit = 0.25;

    // What a source tells the streams that watch it.
    class Observer {
    public:
        virtual ~Observer() = default;
        // The contents changed, or a new picture was named, or it settled.
        virtual void sourceChanged() = 0;
        // The window is gone; no picture will come any more.
        virtual void sourceGone() = 0;
    };

    // Redirects and watches the window. Nothing, and the reason in error,
    // when the window is gone or cannot be redirected.
    static std::shared_ptr<X11CaptureSource> open(XConnection& x, const X11CaptureExtensions& ext, MainLoop& loop,
                                                  xcb_window_t window, std::optional<CaptureError>& error);
    ~X11CaptureSource();
    X11CaptureSource(const X11CaptureSource&) = delete;
    X11CaptureSource& operator=(const X11CaptureSource&) = delete;

    xcb_window_t window() const { return window_; }
    xcb_damage_damage_t damage() const { return damage_; }
    // The named pixmap's picture, less the shadow margin; none while the
    // window was never mapped.
    const std::shared_ptr<X11LayerPicture>& picture() const { return picture_; }
    std::uint8_t depth() const { return depth_; }
    bool settled() const { return settled_; }
    bool gone() const { return gone_; }

    // Takes the damage reported so far, so that the next change is reported.
    void takeDamage();

    // Observers are held weakly and told in the order they were added.
    void addObserver(std::weak_ptr<Observer> observer);

    // Events for this window or its damage object.
    void handleEvent(const xcb_generic_event_t& event);

private:
    X11CaptureSource(XConnection& x, const X11CaptureExtensions& ext, MainLoop& loop, xcb_window_t window);
    bool start(std::optional<CaptureError>& error);
    // Names the window's pixmap again; keeps the old picture when it cannot.
    void name();
    void damaged();
    void checkSettled();
    void checkSettledAfter(double delaySeconds);
    void becomeGone();
    void tellChanged();

    XConnection& x_;
    const X11CaptureExtensions& ext_;
    MainLoop& loop_;
    const xcb_window_t window_;
    xcb_damage_damage_t damage_ = XCB_NONE;
    std::uint32_t addedEventMask_ = 0;  // the bits of our event mask on the window that we set
    bool redirected_ = false;
    std::uint8_t depth_ = 24;
    xcb_render_pictformat_t format_ = XCB_NONE;
    int width_ = 0, height_ = 0;
    X11ShadowMargin margin_;  // of the picture
    std::shared_ptr<X11LayerPicture> picture_;
    bool damagePending_ = false;
    bool gone_ = false;
    bool settled_ = false;
    TimePoint openedAt_ = 0;
    TimePoint lastDamageAt_ = -1;
    std::vector<std::weak_ptr<Observer>> observers_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
