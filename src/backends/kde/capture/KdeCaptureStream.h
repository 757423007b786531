#pragma once

#include "backends/kde/capture/KdeCaptureSource.h"
#include "platform/base/MainLoop.h"
#include "platform/base/OrderedHandoff.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <memory>
#include <optional>

namespace loftwing {

class KdeCaptureService;

// A live stream of one of Plasma's windows: each frame is the window's
// newest picture from its source (KdeCaptureSource), or the part of it the
// configuration asks for (sourceRect, the same pixels: no copy), handed out
// when a new picture came and no sooner than the configured minimum frame
// interval after the previous frame. A picture that comes too early waits
// for its time, and pictures that come meanwhile take its place: the frame
// then shows the newest. The output size of the configuration is reached
// where the picture is drawn, stretched into the copy.
//
// A started stream hands out the window's picture as its first frame, as
// soon as there is one (at once when the source has one already). When the
// window goes, or KWin or PipeWire end its stream, the stream stops by
// itself and tells its delegate once. A window whose stream brings no
// picture gives no frame: the copy keeps what it shows.
//
// Calls come on the main thread; completions and the delegate's stop are
// posted to the main loop, frames to the output's queue.
class KdeCaptureStream : public CaptureStream, public KdeCaptureSource::Observer {
public:
    KdeCaptureStream(KdeCaptureService& service, WindowID window, const StreamConfiguration& configuration,
                     std::weak_ptr<CaptureStreamDelegate> delegate);
    ~KdeCaptureStream() override;

    std::optional<CaptureError> addStreamOutput(std::weak_ptr<CaptureStreamOutput> output, StreamOutputType type,
                                                std::shared_ptr<SerialQueue> sampleHandlerQueue) override;
    void startCapture(CaptureCompletion completion) override;
    void stopCapture(CaptureCompletion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) override;

    // KdeCaptureSource::Observer
    void sourceChanged() override;
    void sourceGone(const CaptureError& why) override;

    bool isRunning() const { return source_ != nullptr; }
    const StreamConfiguration& configuration() const { return configuration_; }
    std::int64_t framesDelivered() const { return framesDelivered_; }

private:
    // Seconds between frames at the least.
    double interval() const;
    // Hands out a frame now, or when the interval allows.
    void scheduleFrame();
    void deliverFrame(TimePoint now);
    void release();
    void complete(CaptureCompletion completion, std::optional<CaptureError> error);

    KdeCaptureService& service_;
    const WindowID window_;
    StreamConfiguration configuration_;
    std::weak_ptr<CaptureStreamDelegate> delegate_;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<SerialQueue> queue_;
    // The samples on their way to the output's queue, in order.
    std::unique_ptr<OrderedHandoff<CaptureSample>> samples_;
    std::shared_ptr<KdeCaptureSource> source_;  // while running
    bool changed_ = false;                      // a picture came since the last frame
    std::optional<TimePoint> lastFrameAt_;
    // The wait for a held picture's time; made once.
    std::unique_ptr<OneShotTimer> frameTimer_;
    std::int64_t framesDelivered_ = 0;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
