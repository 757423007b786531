#include "backends/sim/overlay/SimCaptureStream.h"

#include "backends/sim/overlay/SimPicture.h"

namespace loftwing {

SimCaptureStream::SimCaptureStream(WindowID w, const StreamConfiguration& c, std::weak_ptr<CaptureStreamDelegate> d,
                                   std::shared_ptr<SerialQueue> completions)
    : windowID(w), configuration(c), delegate_(std::move(d)), completions_(std::move(completions)) {}

std::optional<CaptureError> SimCaptureStream::addStreamOutput(std::weak_ptr<CaptureStreamOutput> output,
                                                              StreamOutputType, std::shared_ptr<SerialQueue> queue) {
    if (addOutputError) return addOutputError;
    output_ = std::move(output);
    sampleQueue = std::move(queue);
    outputAdded = true;
    return std::nullopt;
}

void SimCaptureStream::startCapture(CaptureCompletion completion) {
    startRequested = true;
    auto self = std::static_pointer_cast<SimCaptureStream>(shared_from_this());
    completions_->async([self, completion = std::move(completion)] {
        self->running = !self->startError && !self->stopRequested;
        completion(self->startError);
    });
}

void SimCaptureStream::stopCapture(CaptureCompletion completion) {
    stopRequested = true;
    running = false;
    auto err = stopError;
    completions_->async([err, completion = std::move(completion)] { completion(err); });
}

void SimCaptureStream::updateConfiguration(const StreamConfiguration& c, CaptureCompletion completion) {
    updates.push_back(c);
    configuration = c;
    auto err = updateError;
    completions_->async([err, completion = std::move(completion)] { completion(err); });
}

void SimCaptureStream::deliverFrame(FrameStatus status, std::int64_t width, std::int64_t height, bool withSurface) {
    ++framesDelivered;
    LayerContentsRef surface;
    if (withSurface) surface = std::make_shared<SimPicture>("surface", windowID, framesDelivered);
    CaptureSample sample;
    sample.frameStatus = status;
    sample.pixelBuffer = std::make_shared<PixelBuffer>(width ? width : configuration.width,
                                                       height ? height : configuration.height, surface);
    deliverSample(sample);
}

void SimCaptureStream::deliverSample(const CaptureSample& sample) {
    if (!sampleQueue) return;
    deliveredBuffers.push_back(sample.pixelBuffer);
    auto self = shared_from_this();
    sampleQueue->async([self, output = output_, sample] {
        if (auto o = output.lock()) o->streamDidOutputSample(*self, sample);
    });
}

void SimCaptureStream::stopBySystem(const CaptureError& error) {
    running = false;
    auto self = shared_from_this();
    completions_->async([self, delegate = delegate_, error] {
        if (auto d = delegate.lock()) d->streamDidStop(*self, error);
    });
}

}  // namespace loftwing
