// The capture that fills a floating copy: finding the target's capture
// handle, the stream's configuration, start, reconfiguration and stop, the
// still picture shown before the first fade-in, and the frames.

#include "loftwing/overlay/OverlayCapture.h"

#include "kestrin/WhileAlive.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/commands/DecimalText.h"
#include "loftwing/input/AXScroller.h"
#include "platform/base/OrderedHandoff.h"

#include <algorithm>
#include <cmath>

namespace loftwing {

// Frames arrive on the capture's sample queue and the stop on a queue of the
// capture backend's; both are handed to the main queue, holding the capture
// weakly.
class OverlayCapture::StreamReceiver : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    StreamReceiver(Runtime& rt, std::weak_ptr<OverlayCapture> owner, WindowID windowID)
        : rt_(rt),
          owner_(std::move(owner)),
          windowID_(windowID),
          frames_(whileAlive(owner_, &OverlayCapture::frameArrived)) {}

    void streamDidOutputSample(CaptureStream&, const CaptureSample& sample) override {
        if (sample.type != StreamOutputType::Screen) return;
        // Only complete frames: idle, blank, suspended, started and stopped
        // ones, and samples without a status, leave the picture as it is.
        if (sample.frameStatus != FrameStatus::Complete) return;
        PixelBufferRef buffer = sample.pixelBuffer;
        if (!buffer || !buffer->surface) return;
        rt_.mainLoop.postShared(frames_.put(std::move(buffer)));
    }

    void streamDidStop(CaptureStream& stream, const CaptureError& error) override {
        wplog(rt_.log,
              [&] { return "overlay: stream stopped wid=" + std::to_string(windowID_) + ": " + error.description(); });
        std::weak_ptr<CaptureStream> stopped = stream.weak_from_this();
        rt_.mainLoop.post(whileAlive(owner_, &OverlayCapture::streamStopped, std::move(stopped)));
    }

private:
    Runtime& rt_;
    const std::weak_ptr<OverlayCapture> owner_;
    const WindowID windowID_;
    // The frames on their way to the main thread, in order.
    OrderedHandoff<PixelBufferRef> frames_;
};

OverlayCapture::OverlayCapture(Runtime& rt, WindowID windowID, ProcessID pid, const Panel& panel,
                               OverlayCaptureDelegate& delegate)
    : rt_(rt),
      targetWindowID_(windowID),
      targetPID_(pid),
      panel_(panel),
      delegate_(delegate),
      sampleQueue_(rt.queues.makeSerialQueue(QueueKind::Frames)) {}

std::shared_ptr<OverlayCapture> OverlayCapture::create(Runtime& rt, WindowID windowID, ProcessID pid,
                                                       const Panel& panel, OverlayCaptureDelegate& delegate) {
    std::shared_ptr<OverlayCapture> capture(new OverlayCapture(rt, windowID, pid, panel, delegate));
    capture->receiver_ = std::make_shared<StreamReceiver>(rt, capture->weak_from_this(), windowID);
    return capture;
}

OverlayCapture::~OverlayCapture() {
    if (stream_) stream_->stopCapture([](const std::optional<CaptureError>&) {});
}

bool OverlayCapture::captureAllowed() {
    if (!screenCapturePermissionDenied_) return true;
    if (!rt_.permissions.preflightScreenCaptureAccess()) return false;
    screenCapturePermissionDenied_ = false;
    return true;
}

// --- Window lookup ---------------------------------------------------------

void OverlayCapture::resolveSCWindow(bool thenStartStream) {
    thread_.assertOnOwnThread();
    // The lookup in flight goes on with its own request; this one's is dropped.
    if (isResolvingSCWindow_) return;
    if (!captureAllowed()) return;
    isResolvingSCWindow_ = true;
    std::weak_ptr<OverlayCapture> weak = weak_from_this();
    Runtime& rt = rt_;
    rt_.capture->getShareableContent(
        false, false,
        [&rt, weak, thenStartStream](std::optional<ShareableContent> content, std::optional<CaptureError> error) {
            rt.mainLoop.post(
                whileAlive(weak, &OverlayCapture::finishLookup, thenStartStream, std::move(content), std::move(error)));
        });
}

void OverlayCapture::finishLookup(bool thenStartStream, const std::optional<ShareableContent>& content,
                                  const std::optional<CaptureError>& error) {
    if (content) {
        const auto& windows = content->windows;
        auto it = std::find_if(windows.begin(), windows.end(),
                               [&](const CaptureWindowRef& w) { return w && w->windowID == targetWindowID_; });
        if (it != windows.end()) {
            scWindow_ = *it;
            wplog(rt_.log, [&] {
                return "overlay: resolved SCWindow for wid=" + std::to_string(targetWindowID_) + " title='" +
                       scWindow_->title.value_or("") + "'";
            });
            if (thenStartStream && delegate_.isPinVisible()) startStream();
        } else {
            wplog(rt_.log, [&] {
                return "overlay: SCWindow NOT FOUND for wid=" + std::to_string(targetWindowID_) + " (checked " +
                       std::to_string(windows.size()) + " windows)";
            });
            scheduleResolveRetry(thenStartStream);
        }
    } else {
        const CaptureError e = error.value_or(CaptureError{});
        wplog(rt_.log, [&] { return "overlay: SCShareableContent error: " + e.description(); });
        if (e.domain == CaptureErrorDomain::Stream && e.code == CaptureErrorCode::UserDeclined) {
            // Refused: no retry; the next start or lookup checks access first.
            screenCapturePermissionDenied_ = true;
        } else {
            scheduleResolveRetry(thenStartStream);
        }
    }
    isResolvingSCWindow_ = false;
}

void OverlayCapture::scheduleResolveRetry(bool thenStartStream) {
    // The lookup made at creation is never retried.
    if (!thenStartStream) return;
    rt_.mainLoop.after(resolveRetryDelay, whileAlive(weak_from_this(), [](OverlayCapture& self) {
                           if (self.delegate_.isPinVisible() && !self.stream_) self.resolveSCWindow(true);
                       }));
}

// --- The stream ------------------------------------------------------------

StreamConfiguration OverlayCapture::makeStreamConfig(double pixelScale) const {
    const Size size = panel_.frame().size;
    StreamConfiguration c;
    c.width = std::max<std::int64_t>(DecimalText::truncated(size.width * pixelScale), 1);
    c.height = std::max<std::int64_t>(DecimalText::truncated(size.height * pixelScale), 1);
    c.captureResolution = CaptureResolution::Best;
    c.scalesToFit = true;
    c.showsCursor = false;
    c.pixelFormat = CapturePixelFormat::BGRA;
    c.queueDepth = 5;
    c.minimumFrameInterval = MediaTime::fromSeconds(Preferences::minimumFrameInterval(rt_.defaults), 600);
    c.sourceRect = sourceRect_;
    return c;
}

double OverlayCapture::displayScale() const {
    if (auto s = panel_.screen()) return s->backingScaleFactor;
    const Rect frame = panel_.frame();
    for (const Screen& s : rt_.screens.screens())
        if (s.frame.intersects(frame)) return s.backingScaleFactor;
    if (auto main = rt_.screens.mainScreen()) return main->backingScaleFactor;
    return 2.0;
}

void OverlayCapture::startStream() {
    thread_.assertOnOwnThread();
    if (stream_) return;
    if (!captureAllowed()) return;
    if (!scWindow_) {
        resolveSCWindow(true);  // starts the stream once the window is found
        return;
    }
    auto filter = rt_.capture->makeFilter(scWindow_);
    const double filterScale = filter->pointPixelScale();
    streamPixelScale_ = filterScale >= 1.0 ? filterScale : displayScale();
    const StreamConfiguration config = makeStreamConfig(streamPixelScale_);
    lastStreamSize_ = panel_.frame().size;
    didLogFirstFrame_ = false;

    std::shared_ptr<CaptureStream> stream = rt_.capture->makeStream(filter, config, receiver_);
    if (auto error = stream->addStreamOutput(receiver_, StreamOutputType::Screen, sampleQueue_)) {
        wplog(rt_.log, [&] {
            return "overlay: addStreamOutput failed wid=" + std::to_string(targetWindowID_) + ": " +
                   error->description();
        });
        return;
    }
    stream_ = stream;
    std::weak_ptr<OverlayCapture> weak = weak_from_this();
    std::weak_ptr<CaptureStream> started = stream;
    Runtime& rt = rt_;
    const WindowID windowID = targetWindowID_;
    stream->startCapture([&rt, weak, started, windowID](std::optional<CaptureError> error) {
        if (!error) return;
        wplog(rt.log, [&] {
            return "overlay: startCapture failed wid=" + std::to_string(windowID) + ": " + error->description();
        });
        rt.mainLoop.post(whileAlive(weak, [started](OverlayCapture& self) {
            auto failed = started.lock();
            if (failed && self.stream_ == failed) self.stream_.reset();
        }));
    });
    wplog(rt_.log, [&] {
        return "overlay: stream starting wid=" + std::to_string(targetWindowID_) +
               " maxFPS=" + DecimalText::shortest(Preferences::captureRateForDisplay(rt_.defaults));
    });
}

void OverlayCapture::stopStream() {
    thread_.assertOnOwnThread();
    if (!stream_) return;
    auto detached = std::move(stream_);
    Runtime& rt = rt_;
    detached->stopCapture([&rt](std::optional<CaptureError> error) {
        if (error) wplog(rt.log, [&] { return "overlay: stopCapture error: " + error->description(); });
    });
}

void OverlayCapture::applyCaptureRate() {
    thread_.assertOnOwnThread();
    if (!stream_) return;
    Runtime& rt = rt_;
    stream_->updateConfiguration(makeStreamConfig(streamPixelScale_), [&rt](std::optional<CaptureError> error) {
        if (error) wplog(rt.log, [&] { return "overlay: updateConfiguration (rate) error: " + error->description(); });
    });
    // The running stream takes the new rate; it is not restarted.
    wplog(rt_.log, [&] {
        return "overlay: stream reconfigured wid=" + std::to_string(targetWindowID_) +
               " maxFPS=" + DecimalText::shortest(Preferences::captureRateForDisplay(rt_.defaults));
    });
}

void OverlayCapture::followPanelSize() {
    thread_.assertOnOwnThread();
    if (!stream_) return;
    const Size now = panel_.frame().size;
    if (std::fabs(now.width - lastStreamSize_.width) > 1 || std::fabs(now.height - lastStreamSize_.height) > 1) {
        lastStreamSize_ = now;
        applyCaptureRate();
    }
}

void OverlayCapture::setSourceRect(const std::optional<Rect>& part) {
    thread_.assertOnOwnThread();
    if (part == sourceRect_) return;
    sourceRect_ = part;
    applyCaptureRate();
}

void OverlayCapture::streamStopped(const std::weak_ptr<CaptureStream>& stopped) {
    auto s = stopped.lock();
    if (s && stream_ == s) stream_.reset();
    delegate_.captureStopped();
}

// --- Pictures --------------------------------------------------------------

void OverlayCapture::capturePreShowPicture(
    std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) {
    thread_.assertOnOwnThread();
    auto filter = rt_.capture->makeFilter(scWindow_);
    const StreamConfiguration config = makeStreamConfig(filter->pointPixelScale());  // unchecked here
    Runtime& rt = rt_;
    auto handOver = [&rt, completion = std::move(completion)](LayerContentsRef image,
                                                              std::optional<CaptureError> error) {
        rt.mainLoop.post(
            [completion, image = std::move(image), error = std::move(error)] { completion(image, error); });
    };
    rt_.capture->captureImage(filter, config, std::move(handOver));
}

void OverlayCapture::frameArrived(const PixelBufferRef& buffer) {
    ++framesReceived_;
    if (!didLogFirstFrame_) {
        didLogFirstFrame_ = true;
        wplog(rt_.log, [&] {
            const Size pt = panel_.frame().size;
            return "overlay: first frame " + std::to_string(buffer->width) + "x" + std::to_string(buffer->height) +
                   "px for " + std::to_string(DecimalText::truncated(pt.width)) + "x" +
                   std::to_string(DecimalText::truncated(pt.height)) + "pt @" +
                   DecimalText::shortest(streamPixelScale_) + "x wid=" + std::to_string(targetWindowID_);
        });
        AXScroller::probe(rt_, targetPID_, targetWindowID_);
    }
    delegate_.captureFrameArrived(buffer);
}

}  // namespace loftwing
