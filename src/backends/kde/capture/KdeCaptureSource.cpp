#include "backends/kde/capture/KdeCaptureSource.h"

#include "backends/kde/capture/KdeCaptureErrors.h"

namespace loftwing {

KdeCaptureSource::KdeCaptureSource(KdeWindowSource& windows, MainLoop& loop, WindowID window)
    : windows_(windows), loop_(loop), window_(window) {}

std::shared_ptr<KdeCaptureSource> KdeCaptureSource::open(KdeScreencast& screencast, KdeWindowSource& windows,
                                                         MainLoop& loop, WindowID window,
                                                         std::optional<CaptureError>& error) {
    const KdeWindow* listed = windows.windows().find(window);
    if (!listed || !listed->ready) {
        error = KdeCaptureErrors::make(KdeCaptureErrors::WindowGone, "the window is not in Plasma's window list");
        return nullptr;
    }
    if (!screencast.available()) {
        error = KdeCaptureErrors::make(KdeCaptureErrors::Unavailable, screencast.problem());
        return nullptr;
    }
    std::shared_ptr<KdeCaptureSource> source(new KdeCaptureSource(windows, loop, window));
    source->stream_ = screencast.streamWindow(listed->uuid);
    if (!source->stream_) {
        error = KdeCaptureErrors::make(KdeCaptureErrors::Unavailable, "the compositor's connection is lost");
        return nullptr;
    }
    // The stream and the video are the source's own: their callbacks end
    // with it.
    KdeCaptureSource* raw = source.get();
    source->stream_->onCreated = [raw](std::uint32_t node) { raw->connectVideo(node); };
    source->stream_->onEnded = [raw](const std::string& why) {
        raw->endSoon(KdeCaptureErrors::make(KdeCaptureErrors::NotCapturable, why));
    };
    source->token_ = windows.observe([raw] { raw->windowsChanged(); });
    return source;
}

KdeCaptureSource::~KdeCaptureSource() {
    thread_.assertOnOwnThread();
    if (token_) windows_.unobserve(token_);
}

void KdeCaptureSource::addObserver(std::weak_ptr<Observer> observer) { observers_.push_back(std::move(observer)); }

void KdeCaptureSource::connectVideo(std::uint32_t node) {
    if (end_ || video_) return;
    std::string error;
    video_ = PipeWireVideoStream::connect(node, error);
    if (!video_) {
        endSoon(KdeCaptureErrors::make(KdeCaptureErrors::NotCapturable, error));
        return;
    }
    video_->onFrame = [this](const PipeWireFrame& frame) { frameArrived(frame); };
    video_->onStopped = [this](const std::string& why) {
        endSoon(KdeCaptureErrors::make(KdeCaptureErrors::NotCapturable, why));
    };
}

void KdeCaptureSource::frameArrived(const PipeWireFrame& frame) {
    if (end_) return;
    KdeFramePictureRef picture = KdeFramePicture::copyOf(frame);
    if (!picture) return;
    picture_ = std::move(picture);
    ++pictures_;
    const KdeWindow* listed = windows_.windows().find(window_);
    pixelScale_ = listed && listed->geometry && listed->geometry->size.width > 0
                      ? picture_->width() / listed->geometry->size.width
                      : 1.0;
    // A copy of the list: an observer may add another.
    const auto observers = observers_;
    for (const auto& weak : observers)
        if (auto o = weak.lock()) o->sourceChanged();
}

void KdeCaptureSource::windowsChanged() {
    const KdeWindow* listed = windows_.windows().find(window_);
    if (!listed) endSoon(KdeCaptureErrors::make(KdeCaptureErrors::WindowGone, "the window was closed"));
}

void KdeCaptureSource::endSoon(CaptureError why) {
    if (end_) return;
    end_ = std::move(why);
    std::weak_ptr<KdeCaptureSource> weak = weak_from_this();
    loop_.post([weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto observers = self->observers_;
        for (const auto& o : observers)
            if (auto observer = o.lock()) observer->sourceGone(*self->end_);
    });
}

}  // namespace loftwing
