#pragma once

#include "loftwing/OverlayCanvasView.h"
#include "loftwing/Overlay.h"
#include "loftwing/OverlayPause.h"
#include "loftwing/Runtime.h"
#include "platform/Capture.h"
#include "platform/Layer.h"
#include "platform/Panel.h"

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
// Main thread only, except the capture callbacks, which hand over to it.
class WindowOverlay : public Overlay,
                      public PanelEventReceiver,
                      public std::enable_shared_from_this<WindowOverlay> {
public:
    static constexpr int frontLevel = 4;
    static constexpr double fadeInDuration = 0.15;
    static constexpr double frameSyncInterval = 0.5;
    static constexpr double resolveRetryDelay = 1.0;
    static constexpr double gripZone = 28;  // the corner squares whose clicks reach the grips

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

    // Every event the panel receives: to a grip, dropped, forwarded to the
    // target, scrolled through accessibility, or a switch to the target.
    void sendEvent(const InputEvent& event) override;
    // A left click the views did not take: switch to the real window.
    void mouseDown(const InputEvent& event);

    // Keeps the panel on the target, honouring the user's own size and place.
    void syncFrameWithTarget();
    // Applies pinToAllSpaces to the panel (as at creation).
    void applyCollectionBehavior();
    static std::uint32_t collectionBehavior(bool pinToAllSpaces);

    // The target's frame in screen coordinates (bottom-left origin), or none.
    static std::optional<Rect> getWindowFrame(Runtime& rt, WindowID windowID);
    // The target's bounds in window-server coordinates (top-left origin), or none.
    static std::optional<Rect> windowBounds(Runtime& rt, WindowID windowID);
    // The forwardEvents preference as the routing reads it.
    static bool forwardEvents(Runtime& rt);

    WindowID targetWindowID() const { return targetWindowID_; }
    ProcessID targetPID() const { return targetPID_; }
    Panel& panel() const { return *panel_; }
    const Layer& contentLayer() const { return *contentLayer_; }
    OverlayCanvasView& canvas() const { return *canvas_; }
    bool isPinVisible() const { return isPinVisible_; }
    bool hasCustomOverlaySize() const { return hasCustomOverlaySize_; }
    bool hasCustomOverlayPosition() const { return hasCustomOverlayPosition_; }
    bool moveDragInProgress() const { return moveDragInProgress_; }
    bool isResizing() const { return resizeStartFrame_.has_value(); }
    const CaptureWindowRef& scWindow() const { return scWindow_; }
    bool isResolvingSCWindow() const { return isResolvingSCWindow_; }
    bool screenCapturePermissionDenied() const { return screenCapturePermissionDenied_; }
    bool hasStream() const { return stream_ != nullptr; }
    bool hasFrameSyncTimer() const { return frameSyncTimer_ != nullptr; }
    const PixelBufferRef& displayedFrame() const { return displayedFrame_; }
    Size lastStreamSize() const { return lastStreamSize_; }
    double streamPixelScale() const { return streamPixelScale_; }
    std::int64_t framesReceived() const { return framesReceived_; }
    // Whether the copy cannot be live now (OverlayPause).
    bool isPaused() const { return pause_.paused(); }

private:
    class StreamReceiver;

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
    void resizeDragged(const InputEvent& event);
    void resizeEnded();

    // Capture.
    std::shared_ptr<StreamReceiver> makeStreamReceiver();
    void resolveSCWindow(bool thenStartStream);
    void finishLookup(bool thenStartStream, const std::optional<ShareableContent>& content,
                      const std::optional<CaptureError>& error);
    void scheduleResolveRetry(bool thenStartStream);
    void startStream();
    void stopStream();
    StreamConfiguration makeStreamConfig(double pixelScale) const;
    double displayScale() const;
    void capturePreShowPicture();
    void showFrame(const PixelBufferRef& buffer);
    void streamStopped(const std::weak_ptr<CaptureStream>& stopped);
    // Whether capture may go on; clears a refusal once access is granted.
    bool captureAllowed();

    // The pause: from the target's window-list entry at each frame sync.
    void updatePause();
    void showPause();
    // Routing.
    void standardSendEvent(const InputEvent& event);
    void activateRealWindow();
    void scrollThroughAccessibility(const InputEvent& event);

    Runtime& rt_;
    const WindowID targetWindowID_;
    const ProcessID targetPID_;
    const std::shared_ptr<Layer> contentLayer_;
    CaptureWindowRef scWindow_;
    bool isResolvingSCWindow_ = false;
    bool screenCapturePermissionDenied_ = false;
    std::shared_ptr<CaptureStream> stream_;
    const std::shared_ptr<SerialQueue> sampleQueue_;
    PixelBufferRef displayedFrame_;
    std::shared_ptr<Timer> frameSyncTimer_;
    Size lastStreamSize_;
    bool hasCustomOverlaySize_ = false;
    bool hasCustomOverlayPosition_ = false;
    std::optional<Rect> resizeStartFrame_;
    std::optional<Point> resizeStartPointer_;
    bool moveDragInProgress_ = false;
    double streamPixelScale_ = 2.0;
    bool didLogFirstFrame_ = false;
    std::int64_t framesReceived_ = 0;
    bool isPinVisible_ = false;
    OverlayPause pause_;

    std::shared_ptr<Panel> panel_;
    std::shared_ptr<OverlayCanvasView> canvas_;
    // Receives the stream's frames and stop; holds this overlay weakly, so a
    // capture thread never keeps the overlay alive.
    std::shared_ptr<StreamReceiver> receiver_;
};

}  // namespace loftwing
