#pragma once

#include "backends/x11/capture/FramePacer.h"
#include "backends/x11/capture/X11CaptureSource.h"
#include "platform/base/OrderedHandoff.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <memory>
#include <optional>

namespace loftwing {

class X11CaptureService;

// A live stream of one window's frames. Each frame is the window's named
// pixmap as a server-side picture (X11LayerPicture), handed out only when the
// window changed since the last frame, and no more often than the configured
// minimum frame interval allows (FramePacer: a change in phase with the
// source, or after a quiet period, goes at once; one that comes too early
// waits for its slot, and changes meanwhile merge into that frame; their
// damage is taken as they come, so that one in phase is seen and goes). The
// picture follows the window's size; the output size of the configuration is
// reached where the picture is drawn, stretched into the copy, so no pixels
// are copied to make a frame. With a part of the window to capture
// (sourceRect), a frame is a picture of that part of the same pixmap, made
// once per naming: drawing it reads the part alone.
//
// A started stream hands out its first frame as soon as the window's
// picture has settled (see X11CaptureSource). When the window goes, the
// stream stops by itself and tells its delegate.
//
// Calls come on the main thread; completions and the delegate's stop are
// posted to the main loop, frames to the output's queue. The damage a frame
// takes is sent with the connection's next flush, which the frame's drawing
// makes, or the service at the end of the loop's turn (X11CaptureService).
class X11CaptureStream : public CaptureStream, public X11CaptureSource::Observer {
public:
    X11CaptureStream(X11CaptureService& service, xcb_window_t window, const StreamConfiguration& configuration,
                     std::weak_ptr<CaptureStreamDelegate> delegate);
    ~X11CaptureStream() override;

    std::optional<CaptureError> addStreamOutput(std::weak_ptr<CaptureStreamOutput> output, StreamOutputType type,
                                                std::shared_ptr<SerialQueue> sampleHandlerQueue) override;
    void startCapture(CaptureCompletion completion) override;
    void stopCapture(CaptureCompletion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) override;

    // X11CaptureSource::Observer
    void sourceChanged() override;
    void sourceGone() override;

    bool isRunning() const { return source_ != nullptr; }
    const StreamConfiguration& configuration() const { return configuration_; }
    std::int64_t framesDelivered() const { return framesDelivered_; }

private:
    void applyInterval();
    // Hands out a frame now, or when the pace allows.
    // now: the loop's time, read once by the caller for the whole frame.
    void scheduleFrame(TimePoint now);
    void deliverFrame(TimePoint now);
    // What a frame shows of the window's picture: all of it, or the part
    // the configuration asks for; none when nothing of that part is inside.
    std::shared_ptr<X11LayerPicture> shownPart(const std::shared_ptr<X11LayerPicture>& window);
    void release();
    void cancelFrameTimer();
    void complete(CaptureCompletion completion, std::optional<CaptureError> error);

    X11CaptureService& service_;
    const xcb_window_t window_;
    StreamConfiguration configuration_;
    std::weak_ptr<CaptureStreamDelegate> delegate_;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<SerialQueue> queue_;
    // The samples on their way to the output's queue, in order.
    std::unique_ptr<OrderedHandoff<CaptureSample>> samples_;
    std::shared_ptr<X11CaptureSource> source_;  // while running
    bool changed_ = false;                      // the window changed since the last frame
    TimePoint firstChangeAt_ = 0;               // when that change was reported
    TimePoint lastChangeAt_ = 0;                // when the latest change was reported
    // The wait for a held change's slot; called off when a frame goes before
    // it (a newer change in phase), so that it wakes nobody for nothing.
    std::unique_ptr<OneShotTimer> frameTimer_;
    FramePacer pacer_;
    PixelBufferRef buffer_;  // of the last frame, while its picture is the source's
    // The part of the window's picture the frames show, of which picture
    // and for which sourceRect.
    std::shared_ptr<X11LayerPicture> part_;
    std::weak_ptr<const X11LayerPicture> partOf_;
    Rect partRect_;
    std::int64_t framesDelivered_ = 0;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
