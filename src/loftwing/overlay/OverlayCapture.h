#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/overlay/OverlayCaptureDelegate.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"
#include "platform/overlay/Layer.h"
#include "platform/overlay/Panel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace loftwing {

// The capture that fills one floating copy: the lookup of the target's
// capture handle and its retries, the refusal of screen capture, the stream
// with its receiver and frame queue, its configuration (the copy's pixel size,
// the rate preference and the part of the window captured), the still picture shown before the first fade-in,
// and the first-frame line of each stream.
//
// The frame path, from capture to screen:
//   1. the stream hands each sample to the receiver on the frame queue
//      (QueueKind::Frames, "loftwingapp.floating.frames", which a backend
//      may run where it likes);
//   2. the receiver keeps only complete screen frames with a surface and
//      posts the pixel buffer to the main loop;
//   3. frameArrived counts it, writes the stream's first-frame line (and runs
//      the scrolling probe) and hands the buffer to the delegate, whose layer
//      then shows the buffer's surface. No pixels are copied on the way.
//
// Main loop only, except the receiver and the stream's completions, which
// only log and post to the main loop. Every callback holds the capture
// weakly; the copy that owns the capture is its delegate and outlives it.
class OverlayCapture : public std::enable_shared_from_this<OverlayCapture> {
public:
    static constexpr double resolveRetryDelay = 1.0;

    // For the target window of process pid, shown in panel (whose size sets
    // the stream's output size and whose screen its scale). rt.capture must
    // be set.
    static std::shared_ptr<OverlayCapture> create(Runtime& rt, WindowID windowID, ProcessID pid, const Panel& panel,
                                                  OverlayCaptureDelegate& delegate);
    // A running stream is stopped without a log line.
    ~OverlayCapture();
    OverlayCapture(const OverlayCapture&) = delete;
    OverlayCapture& operator=(const OverlayCapture&) = delete;

    // Looks the target's capture handle up; when thenStartStream, starts the
    // stream once the handle is found while the copy is in front, and retries
    // every second while it is not found.
    void resolveSCWindow(bool thenStartStream);
    // Whether the target's capture handle is known.
    bool hasWindow() const { return scWindow_ != nullptr; }
    // Creates and starts the stream if none runs (looking the window up first
    // when needed).
    void startStream();
    // Detaches and stops the running stream.
    void stopStream();
    // Hands a running stream a configuration for the current rate and size.
    void applyCaptureRate();
    // Reconfigures a running stream once the panel's size has moved by more
    // than one point from the size its output was last set for.
    void followPanelSize();
    // The part of the target the stream and the stills capture (window
    // coordinates, OverlayCrop); none: the whole window. A running stream
    // is reconfigured when it changes.
    void setSourceRect(const std::optional<Rect>& part);
    // One still picture of the target (the handle must be known); the
    // completion receives the picture or the error on the main loop.
    void capturePreShowPicture(std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion);
    // Frames shown since creation (never reset); what the frame benchmark counts.
    std::int64_t framesReceived() const { return framesReceived_; }

private:
    class StreamReceiver;

    OverlayCapture(Runtime& rt, WindowID windowID, ProcessID pid, const Panel& panel, OverlayCaptureDelegate& delegate);
    void finishLookup(bool thenStartStream, const std::optional<ShareableContent>& content,
                      const std::optional<CaptureError>& error);
    void scheduleResolveRetry(bool thenStartStream);
    StreamConfiguration makeStreamConfig(double pixelScale) const;
    double displayScale() const;
    // A complete frame, on the main loop.
    void frameArrived(const PixelBufferRef& buffer);
    void streamStopped(const std::weak_ptr<CaptureStream>& stopped);
    // Whether capture may go on; clears a refusal once access is granted.
    bool captureAllowed();

    Runtime& rt_;
    const WindowID targetWindowID_;
    const ProcessID targetPID_;
    const Panel& panel_;
    OverlayCaptureDelegate& delegate_;
    CaptureWindowRef scWindow_;
    bool isResolvingSCWindow_ = false;
    bool screenCapturePermissionDenied_ = false;
    std::shared_ptr<CaptureStream> stream_;
    const std::shared_ptr<SerialQueue> sampleQueue_;
    // Receives the stream's frames and stop; holds the capture weakly, so a
    // capture thread never keeps it alive.
    std::shared_ptr<StreamReceiver> receiver_;
    Size lastStreamSize_;
    std::optional<Rect> sourceRect_;
    double streamPixelScale_ = 2.0;
    bool didLogFirstFrame_ = false;
    std::int64_t framesReceived_ = 0;
    ThreadAffinity thread_;  // main loop only
};

}  // namespace loftwing
