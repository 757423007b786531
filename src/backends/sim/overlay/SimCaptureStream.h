#pragma once

#include "platform/overlay/Capture.h"

#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

// A capture stream of the simulated desktop. Its completions and its stop
// run on the capture service's completion queue, frames on the queue the
// output was added with; tests drive it with deliverFrame and stopBySystem.
class SimCaptureStream : public CaptureStream {
public:
    SimCaptureStream(WindowID windowID, const StreamConfiguration& configuration,
                     std::weak_ptr<CaptureStreamDelegate> delegate, std::shared_ptr<SerialQueue> completions);

    std::optional<CaptureError> addStreamOutput(std::weak_ptr<CaptureStreamOutput> output, StreamOutputType type,
                                                std::shared_ptr<SerialQueue> sampleHandlerQueue) override;
    void startCapture(CaptureCompletion completion) override;
    void stopCapture(CaptureCompletion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) override;

    // A frame with that status and pixel size (0: the configured size), or
    // one without a surface.
    void deliverFrame(FrameStatus status = FrameStatus::Complete, std::int64_t width = 0, std::int64_t height = 0,
                      bool withSurface = true);
    void deliverSample(const CaptureSample& sample);
    // The system ends the stream with that error.
    void stopBySystem(const CaptureError& error);

    const WindowID windowID;
    StreamConfiguration configuration;
    std::vector<StreamConfiguration> updates;
    // Set from the service's switches when the stream is made.
    std::optional<CaptureError> addOutputError, startError, stopError, updateError;
    bool outputAdded = false;
    bool startRequested = false;
    bool running = false;
    bool stopRequested = false;
    std::shared_ptr<SerialQueue> sampleQueue;
    int framesDelivered = 0;
    // The pixel buffer of every sample delivered, held weakly: alive only
    // while someone (the copy showing it) keeps it.
    std::vector<std::weak_ptr<const PixelBuffer>> deliveredBuffers;

private:
    std::weak_ptr<CaptureStreamDelegate> delegate_;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<SerialQueue> completions_;
};

}  // namespace loftwing
