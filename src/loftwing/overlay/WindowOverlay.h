#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/input/OverlayEventRouter.h"
#include "loftwing/input/OverlayEventRouterDelegate.h"
#include "loftwing/overlay/Overlay.h"
#include "loftwing/overlay/OverlayCanvasView.h"
#include "loftwing/overlay/OverlayCapture.h"
#include "loftwing/overlay/OverlayCaptureDelegate.h"
#include "loftwing/overlay/OverlayOptions.h"
#include "loftwing/overlay/OverlayPause.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"
#include "platform/overlay/Layer.h"
#include "platform/overlay/Panel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace loftwing {

// The floating copy of one pinned window (the target): a borderless,
// non-activating panel exactly over the target that shows a live capture of
// it, steps behind it while it is the frontmost window, and forwards the
// user's clicks and scrolling to it.
//
//   State    On screen                       Level       isPinVisible  Stream, timer
//   Created  no                              front (4)   false         none (lookup runs)
//   Front    yes, alpha 1 after the fade     front (4)   true          running
//   Behind   yes, ordered back, picture kept normal - 1  false         stopped
//   Hidden   no, picture cleared             unchanged   false         stopped
//
// The copy keeps this state machine, the panel with its canvas, the user's
// move and resize, and the part of the window it shows (OverlayCrop, with the
// crop mode that chooses it); its OverlayCapture fills the picture and tells it
// when a frame arrived and when the system stopped the stream; its
// OverlayEventRouter decides what becomes of each event on the panel.
//
// Main thread only, except the capture callbacks, which hand over to it.
class WindowOverlay : public Overlay,
                      public PanelEventReceiver,
                      public std::enable_shared_from_this<WindowOverlay>,
                      private OverlayCaptureDelegate,
                      private OverlayEventRouterDelegate {
public:
    static constexpr int frontLevel = 4;
    static constexpr double fadeInDuration = 0.15;
    static constexpr double frameSyncInterval = 0.5;

    // Made, configured and placed over the target, not shown; the lookup of
    // the target's capture handle starts at once. Needs rt.capture and
    // rt.panels.
    static std::shared_ptr<WindowOverlay> create(Runtime& rt, WindowID windowID, ProcessID pid);
    ~WindowOverlay() override;
    WindowOverlay(const WindowOverlay&) = delete;
    WindowOverlay& operator=(const WindowOverlay&) = delete;

    // Overlay
    void bringToFront() override;
    void sendBehind() override;
    void hideOverlay() override;
    // Hands a running stream a configuration for the current rate and size.
    void applyCaptureRate() override;
    void setCollectionBehavior(std::uint32_t behavior) override;
    void showInputRefusal(std::optional<InputRefusal> refusal) override;
    OverlayCrop& crop() override { return crop_; }
    OverlayOptions& options() override { return options_; }
    OverlayPlacement placement() const override;
    void restorePlacement(const OverlayPlacement& placement) override;
    bool beginCropSelection() override;
    void showWholeWindow() override;

    // Every event the panel receives: to a grip, dropped, forwarded to the
    // target, scrolled through accessibility, or a switch to the target.
    void sendEvent(const InputEvent& event) override {
        thread_.assertOnOwnThread();
        router_.sendEvent(event);
    }

    // Keeps the panel on the target, honouring the user's own size and place.
    void syncFrameWithTarget();
    // Applies pinToAllSpaces to the panel (as at creation).
    void applyCollectionBehavior();
    static std::uint32_t collectionBehavior(bool pinToAllSpaces);

    // The target's frame in screen coordinates (bottom-left origin), or none.
    static std::optional<Rect> getWindowFrame(Runtime& rt, WindowID windowID);
    // The same, from a reading of the window list that names the window first.
    static std::optional<Rect> frameIn(Runtime& rt, const std::optional<std::vector<WindowListEntry>>& list);
    // The target's bounds in window-server coordinates (top-left origin), or none.
    static std::optional<Rect> windowBounds(Runtime& rt, WindowID windowID);

    // The panel the copy is shown in (its content view is the canvas).
    Panel& panel() const { return *panel_; }
    // Frames shown since creation; what the frame benchmark counts.
    std::int64_t framesReceived() const { return capture_->framesReceived(); }
    // Whether the copy cannot be live now (OverlayPause).
    bool isPaused() const override { return pause_.paused(); }
    // Whether the copy says that its window takes no input (showInputRefusal).
    bool showsInputRefusal() const { return canvas_->showsInputRefused(); }

private:
    WindowOverlay(Runtime& rt, WindowID windowID, ProcessID pid);
    void configure();
    void installCanvasHandlers();
    void initialShow();
    void fadeIn();
    void restartFrameSyncTimer();
    void stopFrameSyncTimer();
    void leaveFront();

    // The user's move and resize.
    bool resizeBegan(const InputEvent& event);
    // The smallest size the user can resize the copy to: 320 × 220, or the
    // region's own size when that is smaller.
    Size resizeMinimum() const;
    void resizeDragged(const InputEvent& event);
    void resizeEnded();
    // The user moved or resized the copy: posted for whoever keeps it.
    void placementChanged();

    // The still picture taken before the first fade-in, on the main loop.
    void preShowPictureArrived(const LayerContentsRef& image, const std::optional<CaptureError>& error);
    // A left click the views did not take: switch to the real window.
    void mouseDown(const InputEvent& event);

    // OverlayCaptureDelegate (isPinVisible serves both delegates)
    bool isPinVisible() const override { return isPinVisible_; }
    void captureFrameArrived(const PixelBufferRef& buffer) override;
    void captureStopped() override;

    // OverlayEventRouterDelegate
    WindowID targetWindowID() const override { return targetWindowID_; }
    ProcessID targetPID() const override { return targetPID_; }
    Size panelSize() const override { return panel_->frame().size; }
    std::optional<Rect> shownBounds() const override;
    bool isSelectingCrop() const override { return canvas_->isSelectingCrop(); }
    void cropSelectionEvent(const InputEvent& event) override;
    void standardSendEvent(const InputEvent& event) override;
    OverlayPause::Reason pauseReason() const override { return pause_.reason(); }
    void showCopyMenu(Point windowPoint) override;

    // The copy's options on its panel and canvas, as they are now.
    void applyOptions();
    // The width over the height of what the copy shows; none while unknown.
    std::optional<double> shownAspectRatio() const;

    // The pause: from the target's window-list entry at each frame sync.
    // From a reading of the window list that names the target first, and
    // whether the copy's region lies wholly outside the window now.
    void updatePause(const std::optional<std::vector<WindowListEntry>>& list, bool regionOutside);

    // The crop. What the copy shows of a target whose frame (screen
    // coordinates) is that: the frame itself, or the part of it the region
    // covers; none when nothing of the region lies inside.
    std::optional<Rect> shownFrame(const Rect& targetFrame) const;
    // The region changed: the copy takes its size, and its place on the
    // window unless the user placed the copy.
    void cropChanged();
    void endCropSelection();
    void showPause();

    Runtime& rt_;
    const WindowID targetWindowID_;
    const ProcessID targetPID_;
    const std::shared_ptr<Layer> contentLayer_;
    // The buffer whose surface the layer shows; held so the surface stays alive.
    PixelBufferRef displayedFrame_;
    std::shared_ptr<Timer> frameSyncTimer_;
    bool hasCustomOverlaySize_ = false;
    bool hasCustomOverlayPosition_ = false;
    std::optional<Rect> resizeStartFrame_;
    std::optional<Point> resizeStartPointer_;
    bool isPinVisible_ = false;
    OverlayPause pause_;
    OverlayCrop crop_;
    OverlayOptions options_;
    std::shared_ptr<Menu> copyMenu_;

    std::shared_ptr<Panel> panel_;
    std::shared_ptr<OverlayCanvasView> canvas_;
    // Made after the panel, whose size and screen it reads, and gone before it.
    std::shared_ptr<OverlayCapture> capture_;
    OverlayEventRouter router_{rt_, *this};
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
