#include "backends/x11/capture/X11CaptureStream.h"

#include "backends/x11/capture/X11CaptureErrors.h"
#include "backends/x11/capture/X11CaptureService.h"

namespace loftwing {

X11CaptureStream::X11CaptureStream(X11CaptureService& service, xcb_window_t window,
                                   const StreamConfiguration& configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : service_(service), window_(window), configuration_(configuration), delegate_(std::move(delegate)) {
    applyInterval();
}

X11CaptureStream::~X11CaptureStream() { release(); }

std::optional<CaptureError> X11CaptureStream::addStreamOutput(std::weak_ptr<CaptureStreamOutput> output,
                                                              StreamOutputType type,
                                                              std::shared_ptr<SerialQueue> sampleHandlerQueue) {
    thread_.assertOnOwnThread();
    if (type != StreamOutputType::Screen)
        return X11CaptureErrors::make(X11CaptureErrors::InvalidParameter, "only the screen output is captured");
    if (!sampleHandlerQueue)
        return X11CaptureErrors::make(X11CaptureErrors::InvalidParameter, "an output needs a queue");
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

void X11CaptureStream::complete(CaptureCompletion completion, std::optional<CaptureError> error) {
    if (!completion) return;
    service_.mainLoop().post([completion = std::move(completion), error = std::move(error)] { completion(error); });
}

void X11CaptureStream::startCapture(CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    if (source_) {
        complete(std::move(completion),
                 X11CaptureErrors::make(X11CaptureErrors::InvalidState, "the stream runs already"));
        return;
    }
    std::optional<CaptureError> error;
    source_ = service_.acquire(window_, error);
    if (!source_) {
        complete(std::move(completion), error);
        return;
    }
    source_->addObserver(std::static_pointer_cast<X11CaptureStream>(shared_from_this()));
    complete(std::move(completion), std::nullopt);
    // The window as it is now is the first frame, once its picture settled.
    changed_ = true;
    firstChangeAt_ = lastChangeAt_ = service_.mainLoop().now();
    scheduleFrame(lastChangeAt_);
}

void X11CaptureStream::stopCapture(CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    if (!source_) {
        complete(std::move(completion),
                 X11CaptureErrors::make(X11CaptureErrors::InvalidState, "the stream is not running"));
        return;
    }
    release();
    complete(std::move(completion), std::nullopt);
}

void X11CaptureStream::updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) {
    thread_.assertOnOwnThread();
    const bool newPart = configuration.sourceRect != configuration_.sourceRect;
    configuration_ = configuration;
    applyInterval();
    complete(std::move(completion), std::nullopt);
    // The window did not change, but what a frame shows of it did.
    if (newPart && source_) {
        if (!changed_) firstChangeAt_ = lastChangeAt_ = service_.mainLoop().now();
        changed_ = true;
        scheduleFrame(service_.mainLoop().now());
    }
}

std::shared_ptr<X11LayerPicture> X11CaptureStream::shownPart(const std::shared_ptr<X11LayerPicture>& window) {
    if (!configuration_.sourceRect) return window;
    // Made once for each picture of the window and each part: a frame is
    // then one composite, as for the whole window.
    if (part_ && partOf_.lock() == window && partRect_ == *configuration_.sourceRect) return part_;
    part_ = X11LayerPicture::partOf(window, *configuration_.sourceRect);
    partOf_ = window;
    partRect_ = *configuration_.sourceRect;
    return part_;
}

void X11CaptureStream::release() {
    buffer_.reset();
    part_.reset();
    cancelFrameTimer();
    if (!source_) return;
    auto source = std::move(source_);
    service_.release(source);
}

void X11CaptureStream::applyInterval() { pacer_.setInterval(configuration_.minimumFrameInterval.seconds()); }

void X11CaptureStream::sourceChanged() {
    thread_.assertOnOwnThread();
    if (!source_) return;
    lastChangeAt_ = service_.mainLoop().now();
    pacer_.changed(lastChangeAt_);
    if (!changed_) firstChangeAt_ = lastChangeAt_;
    changed_ = true;
    scheduleFrame(lastChangeAt_);
}

void X11CaptureStream::sourceGone() {
    thread_.assertOnOwnThread();
    if (!source_) return;
    release();
    auto delegate = delegate_;
    std::weak_ptr<CaptureStream> weakSelf = weak_from_this();
    service_.mainLoop().post([delegate, weakSelf] {
        auto self = weakSelf.lock();
        auto d = delegate.lock();
        if (self && d)
            d->streamDidStop(*self, X11CaptureErrors::make(X11CaptureErrors::WindowGone, "the window was closed"));
    });
}

void X11CaptureStream::scheduleFrame(TimePoint now) {
    if (!source_ || !changed_ || !source_->settled()) return;
    const TimePoint at = pacer_.frameTime(now);
    if (at <= now) {
        deliverFrame(now);
        return;
    }
    // Held for its slot. The damage is taken now, so that the source's next
    // change is reported too: one that comes in phase meanwhile goes at
    // once, and this wait then finds nothing, or the next held change.
    source_->takeDamage();
    if (!frameTimer_) {
        // Made once and started again for every held frame: at the default
        // rate a 60 fps source holds every other one.
        std::weak_ptr<CaptureStream> weak = weak_from_this();
        frameTimer_ = service_.mainLoop().oneShot([weak] {
            if (auto self = std::static_pointer_cast<X11CaptureStream>(weak.lock()))
                self->scheduleFrame(self->service_.mainLoop().now());
        });
    }
    if (!frameTimer_->isPending()) frameTimer_->start(at - now);
}

void X11CaptureStream::cancelFrameTimer() {
    if (frameTimer_) frameTimer_->cancel();
}

void X11CaptureStream::deliverFrame(TimePoint now) {
    std::shared_ptr<X11LayerPicture> picture = source_->picture();
    if (!picture) return;  // never mapped yet: the first map names it
    picture = shownPart(picture);
    // Nothing of the part lies inside the window (it shrank): no frame,
    // the last one stays. The damage is taken, so the next change is seen.
    if (!picture) {
        source_->takeDamage();
        changed_ = false;
        cancelFrameTimer();
        return;
    }
    // Take the damage before the frame goes, so that a change made from now
    // on is reported again.
    source_->takeDamage();
    changed_ = false;
    cancelFrameTimer();
    pacer_.sent(now, lastChangeAt_);
    ++framesDelivered_;
    if (service_.onFrameDelivered) service_.onFrameDelivered(window_, firstChangeAt_);
    if (output_.expired() || !queue_) return;
    CaptureSample sample;
    sample.type = StreamOutputType::Screen;
    sample.frameStatus = FrameStatus::Complete;
    // The same picture from frame to frame (it is the window's, drawn anew
    // by the server): its buffer is made again only for a new one.
    if (!buffer_ || buffer_->surface != picture)
        buffer_ = std::make_shared<const PixelBuffer>(picture->width(), picture->height(), picture);
    sample.pixelBuffer = buffer_;
    queue_->asyncShared(samples_->put(std::move(sample)));
}

}  // namespace loftwing
