// The capture that fills a floating copy: finding the target's capture
// handle, the stream's configuration, start, reconfiguration and stop, the
// still picture shown before the first fade-in, and the frames.

#include "loftwing/AXScroller.h"
#include "loftwing/DecimalText.h"
#include "loftwing/Preferences.h"
#include "loftwing/WindowOverlay.h"

#include <algorithm>

namespace loftwing {

// Frames arrive on the overlay's sample queue and the stop on a queue of the
// capture backend's; both are handed to the main queue, holding the overlay
// weakly.
class WindowOverlay::StreamReceiver : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    StreamReceiver(Runtime& rt, std::weak_ptr<WindowOverlay> owner, WindowID windowID)
        : rt_(rt), owner_(std::move(owner)), windowID_(windowID) {}

    void streamDidOutputSample(CaptureStream&, const CaptureSample& sample) override {
        if (sample.type != StreamOutputType::Screen) return;
        // Only complete frames: idle, blank, suspended, started and stopped
        // ones, and samples without a status, leave the picture as it is.
        const auto status = sample.frameStatus ? sample.frameStatus->integerValue() : std::nullopt;
        if (status != FrameStatus::Complete) return;
        PixelBufferRef buffer = sample.pixelBuffer;
        if (!buffer || !buffer->surface) return;
        rt_.mainLoop.post([owner = owner_, buffer] {
            if (auto self = owner.lock()) self->showFrame(buffer);
        });
    }

    void streamDidStop(CaptureStream& stream, const CaptureError& error) override {
        wplog(rt_.log, [&] {
            return "overlay: stream stopped wid=" + std::to_string(windowID_) + ": " + error.description();
        });
        std::weak_ptr<CaptureStream> stopped = stream.weak_from_this();
        rt_.mainLoop.post([owner = owner_, stopped] {
            if (auto self = owner.lock()) self->streamStopped(stopped);
        });
    }

private:
    Runtime& rt_;
    const std::weak_ptr<WindowOverlay> owner_;
    const WindowID windowID_;
};

std::shared_ptr<WindowOverlay::StreamReceiver> WindowOverlay::makeStreamReceiver() {
    return std::make_shared<StreamReceiver>(rt_, weak_from_this(), targetWindowID_);
}

bool WindowOverlay::captureAllowed() {
    if (!screenCapturePermissionDenied_) return true;
    if (!rt_.permissions.preflightScreenCaptureAccess()) return false;
    screenCapturePermissionDenied_ = false;
    return true;
}

// --- Window lookup ---------------------------------------------------------

void WindowOverlay::resolveSCWindow(bool thenStartStream) {
    // The lookup in flight goes on with its own request; this one's is dropped.
    if (isResolvingSCWindow_) return;
    if (!captureAllowed()) return;
    isResolvingSCWindow_ = true;
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    Runtime& rt = rt_;
    rt_.capture->getShareableContent(
        false, false,
        [&rt, weak, thenStartStream](std::optional<ShareableContent> content, std::optional<CaptureError> error) {
            rt.mainLoop.post([weak, thenStartStream, content = std::move(content), error = std::move(error)] {
                if (auto self = weak.lock()) self->finishLookup(thenStartStream, content, error);
            });
        });
}

void WindowOverlay::finishLookup(bool thenStartStream, const std::optional<ShareableContent>& content,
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
            if (thenStartStream && isPinVisible_) startStream();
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

void WindowOverlay::scheduleResolveRetry(bool thenStartStream) {
    // The lookup made at creation is never retried.
    if (!thenStartStream) return;
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    rt_.mainLoop.after(resolveRetryDelay, [weak] {
        auto self = weak.lock();
        if (self && self->isPinVisible_ && !self->stream_) self->resolveSCWindow(true);
    });
}

// --- The stream ------------------------------------------------------------

StreamConfiguration WindowOverlay::makeStreamConfig(double pixelScale) const {
    const Size size = panel_->frame().size;
    StreamConfiguration c;
    c.width = std::max<std::int64_t>(DecimalText::truncated(size.width * pixelScale), 1);
    c.height = std::max<std::int64_t>(DecimalText::truncated(size.height * pixelScale), 1);
    c.captureResolution = CaptureResolution::Best;
    c.scalesToFit = true;
    c.showsCursor = false;
    c.pixelFormat = CapturePixelFormat::BGRA;
    c.queueDepth = 5;
    c.minimumFrameInterval = MediaTime::fromSeconds(Preferences::minimumFrameInterval(rt_.defaults), 600);
    return c;
}

double WindowOverlay::displayScale() const {
    if (auto s = panel_->screen()) return s->backingScaleFactor;
    const Rect frame = panel_->frame();
    for (const Screen& s : rt_.screens.screens())
        if (s.frame.intersects(frame)) return s.backingScaleFactor;
    if (auto main = rt_.screens.mainScreen()) return main->backingScaleFactor;
    return 2.0;
}

void WindowOverlay::startStream() {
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
    lastStreamSize_ = panel_->frame().size;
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
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    std::weak_ptr<CaptureStream> started = stream;
    Runtime& rt = rt_;
    const WindowID windowID = targetWindowID_;
    stream->startCapture([&rt, weak, started, windowID](std::optional<CaptureError> error) {
        if (!error) return;
        wplog(rt.log, [&] {
            return "overlay: startCapture failed wid=" + std::to_string(windowID) + ": " + error->description();
        });
        rt.mainLoop.post([weak, started] {
            auto self = weak.lock();
            if (!self) return;
            auto failed = started.lock();
            if (failed && self->stream_ == failed) self->stream_.reset();
        });
    });
    wplog(rt_.log, [&] {
        return "overlay: stream starting wid=" + std::to_string(targetWindowID_) +
               " maxFPS=" + DecimalText::shortest(Preferences::captureRateForDisplay(rt_.defaults));
    });
}

void WindowOverlay::stopStream() {
    if (!stream_) return;
    auto detached = std::move(stream_);
    Runtime& rt = rt_;
    detached->stopCapture([&rt](std::optional<CaptureError> error) {
        if (error) wplog(rt.log, [&] { return "overlay: stopCapture error: " + error->description(); });
    });
}

void WindowOverlay::applyCaptureRate() {
    if (!stream_) return;
    Runtime& rt = rt_;
    stream_->updateConfiguration(makeStreamConfig(streamPixelScale_), [&rt](std::optional<CaptureError> error) {
        if (error) wplog(rt.log, [&] { return "overlay: updateConfiguration (rate) error: " + error->description(); });
    });
}

void WindowOverlay::streamStopped(const std::weak_ptr<CaptureStream>& stopped) {
    auto s = stopped.lock();
    if (s && stream_ == s) stream_.reset();
    // Look the window up afresh; a new stream starts when it is found.
    if (isPinVisible_) resolveSCWindow(true);
}

// --- Pictures --------------------------------------------------------------

void WindowOverlay::capturePreShowPicture() {
    auto filter = rt_.capture->makeFilter(scWindow_);
    const StreamConfiguration config = makeStreamConfig(filter->pointPixelScale());  // unchecked here
    std::weak_ptr<WindowOverlay> weak = weak_from_this();
    Runtime& rt = rt_;
    rt_.capture->captureImage(filter, config, [&rt, weak](LayerContentsRef image, std::optional<CaptureError> error) {
        rt.mainLoop.post([weak, image = std::move(image), error = std::move(error)] {
            auto self = weak.lock();
            if (!self) return;
            // Sent behind or hidden while the picture was taken: the copy
            // must not come up again on its own.
            if (!self->isPinVisible_) return;
            if (image && !error) {
                self->contentLayer_->setContents(image);
            } else {
                const CaptureError e = error.value_or(CaptureError{});
                wplog(self->rt_.log, [&] {
                    return "overlay: pre-show capture failed wid=" + std::to_string(self->targetWindowID_) + ": " +
                           e.description();
                });
            }
            self->fadeIn();
        });
    });
}

void WindowOverlay::showFrame(const PixelBufferRef& buffer) {
    ++framesReceived_;
    if (pause_.frameArrived()) showPause();
    if (!didLogFirstFrame_) {
        didLogFirstFrame_ = true;
        wplog(rt_.log, [&] {
            const Size pt = panel_->frame().size;
            return "overlay: first frame " + std::to_string(buffer->width) + "x" + std::to_string(buffer->height) +
                   "px for " + std::to_string(DecimalText::truncated(pt.width)) + "x" +
                   std::to_string(DecimalText::truncated(pt.height)) + "pt @" +
                   DecimalText::shortest(streamPixelScale_) + "x wid=" + std::to_string(targetWindowID_);
        });
        AXScroller::probe(rt_, targetPID_, targetWindowID_);
    }
    displayedFrame_ = buffer;
    contentLayer_->setContents(buffer->surface);
}

}  // namespace loftwing
