#include "backends/kde/capture/KdeCaptureStream.h"

#include "backends/kde/capture/KdeCaptureErrors.h"
#include "backends/kde/capture/KdeCaptureService.h"

namespace loftwing {

KdeCaptureStream::KdeCaptureStream(KdeCaptureService& service, WindowID window,
                                   const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : service_(service), window_(window), configuration_(configuration), delegate_(std::move(delegate)) {}

KdeCaptureStream::~KdeCaptureStream() { release(); }

std::optional<CaptureError> KdeCaptureStream::addStreamOutput(std::weak_ptr<CaptureStreamOutput> output,
                                                              StreamOutputType type,
                                                              std::shared_ptr<SerialQueue> sampleHandlerQueue) {
    thread_.assertOnOwnThread();
    if (type != StreamOutputType::Screen)
        return KdeCaptureErrors::make(KdeCaptureErrors::InvalidParameter, "only the screen output is captured");
    if (!sampleHandlerQueue)
        return KdeCaptureErrors::make(KdeCaptureErrors::InvalidParameter, "an output needs a queue");
    output_ = output;
    queue_ = std::move(sampleHandlerQueue);
    std::weak_ptr<CaptureStream> weakSelf = weak_from_this();
    samples_ = std::make_unique<OrderedHandoff<CaptureSample>>([weakSelf, output](CaptureSample& sample) {
        auto self = weakSelf.lock();
        auto o = output.lock();
        if (self && o) o->streamDidOutputSample(*self, sample);
    });
    return std::nullopt;
}

void KdeCaptureStream::complete(CaptureCompletion completion, std::optional<CaptureError> error) {
    if (!completion) return;
    service_.mainLoop().post([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void KdeCaptureStream::startCapture(CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    if (source_) {
        complete(std::move(completion),
                 KdeCaptureErrors::make(KdeCaptureErrors::InvalidState, "the stream runs already"));
        return;
    }
    std::optional<CaptureError> error;
    source_ = service_.acquire(window_, error);
    if (!source_) {
        complete(std::move(completion), error);
        return;
    }
    source_->addObserver(std::static_pointer_cast<KdeCaptureStream>(shared_from_this()));
    complete(std::move(completion), std::nullopt);
    lastFrameAt_.reset();
    // The window's picture as it is now is the first frame; a source that
    // has none yet brings it.
    changed_ = source_->picture() != nullptr;
    scheduleFrame();
}

void KdeCaptureStream::stopCapture(CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    if (!source_) {
        complete(std::move(completion),
                 KdeCaptureErrors::make(KdeCaptureErrors::InvalidState, "the stream is not running"));
        return;
    }
    release();
    complete(std::move(completion), std::nullopt);
}

void KdeCaptureStream::updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    const bool newPart = configuration.sourceRect != configuration_.sourceRect;
    configuration_ = configuration;
    complete(std::move(completion), std::nullopt);
    // The window did not change, but what a frame shows of it did.
    if (newPart && source_ && source_->picture()) changed_ = true;
    scheduleFrame();
}

double KdeCaptureStream::interval() const {
    const double seconds = configuration_.minimumFrameInterval.seconds();
    return seconds > 0 ? seconds : 0;
}

void KdeCaptureStream::release() {
    if (frameTimer_) frameTimer_->cancel();
    changed_ = false;
    if (!source_) return;
    auto source = std::move(source_);
    service_.release(source);
}

void KdeCaptureStream::sourceChanged() {
    thread_.assertOnOwnThread();
    if (!source_) return;
    changed_ = true;
    scheduleFrame();
}

void KdeCaptureStream::sourceGone(const CaptureError& why) {
    thread_.assertOnOwnThread();
    if (!source_) return;
    release();
    auto delegate = delegate_;
    std::weak_ptr<CaptureStream> weakSelf = weak_from_this();
    service_.mainLoop().post([delegate, weakSelf, why] {
        auto self = weakSelf.lock();
        auto d = delegate.lock();
        if (self && d) d->streamDidStop(*self, why);
    });
}

void KdeCaptureStream::scheduleFrame() {
    if (!source_ || !changed_) return;
    const TimePoint now = service_.mainLoop().now();
    if (!lastFrameAt_ || now >= *lastFrameAt_ + interval()) {
        deliverFrame(now);
        return;
    }
    // Held for its time; newer pictures meanwhile only replace it.
    if (!frameTimer_) {
        std::weak_ptr<CaptureStream> weak = weak_from_this();
        frameTimer_ = service_.mainLoop().oneShot([weak] {
            if (auto self = std::static_pointer_cast<KdeCaptureStream>(weak.lock())) self->scheduleFrame();
        });
    }
    if (!frameTimer_->isPending()) frameTimer_->start(*lastFrameAt_ + interval() - now);
}

void KdeCaptureStream::deliverFrame(TimePoint now) {
    changed_ = false;
    if (frameTimer_) frameTimer_->cancel();
    // Nothing of the part lies inside the window (it shrank): no frame, the
    // last one stays.
    KdeFramePictureRef picture = KdeCaptureService::shownPart(*source_, configuration_.sourceRect);
    if (!picture) return;
    lastFrameAt_ = now;
    ++framesDelivered_;
    if (output_.expired() || !queue_) return;
    CaptureSample sample;
    sample.type = StreamOutputType::Screen;
    sample.frameStatus = FrameStatus::Complete;
    sample.pixelBuffer = std::make_shared<const PixelBuffer>(picture->width(), picture->height(), picture);
    queue_->asyncShared(samples_->put(std::move(sample)));
}

}  // namespace loftwing
