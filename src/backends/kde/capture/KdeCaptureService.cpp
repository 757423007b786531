#include "backends/kde/capture/KdeCaptureService.h"

#include "backends/kde/capture/KdeCaptureErrors.h"
#include "backends/kde/capture/KdeCaptureStream.h"

#include <algorithm>

namespace loftwing {

// A still picture waiting for its window's first picture.
class KdeCaptureService::StillRequest : public KdeCaptureSource::Observer,
                                        public std::enable_shared_from_this<StillRequest> {
public:
    using Completion = std::function<void(LayerContentsRef, std::optional<CaptureError>)>;
    StillRequest(std::weak_ptr<KdeCaptureService*> owner, std::shared_ptr<KdeCaptureSource> captured,
                 std::optional<Rect> part, Completion done)
        : service(std::move(owner)), source(std::move(captured)), sourceRect(part), completion(std::move(done)) {}

    void sourceChanged() override { finish(); }
    void sourceGone(const CaptureError&) override { finish(); }
    void finish() {
        if (auto s = service.lock()) (*s)->finishStill(shared_from_this());
    }

    const std::weak_ptr<KdeCaptureService*> service;
    std::shared_ptr<KdeCaptureSource> source;  // none once answered
    const std::optional<Rect> sourceRect;      // the part of the window wanted
    Completion completion;
};

KdeCaptureService::KdeCaptureService(KdeScreencast& screencast, KdeWindowSource& windows, MainLoop& loop)
    : screencast_(screencast), windows_(windows), loop_(loop), alive_(std::make_shared<KdeCaptureService*>(this)) {}

KdeCaptureService::~KdeCaptureService() {
    thread_.assertOnOwnThread();
    stills_.clear();
    sources_.clear();
}

void KdeCaptureService::getShareableContent(
    bool /*excludeDesktopWindows*/, bool /*onScreenWindowsOnly*/,
    std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) {
    // Every listed window counts, whatever the flags ask, as on X11: the
    // lookup passes false for both. Read on the main loop, where the list lives.
    std::weak_ptr<KdeCaptureService*> alive = alive_;
    loop_.post([alive, completion = std::move(completion)] {
        auto self = alive.lock();
        if (!self) {
            completion(std::nullopt, KdeCaptureErrors::make(KdeCaptureErrors::Unavailable, "the capture has ended"));
            return;
        }
        KdeCaptureService& s = **self;
        if (!s.screencast_.available()) {
            completion(std::nullopt, KdeCaptureErrors::make(KdeCaptureErrors::Unavailable, s.screencast_.problem()));
            return;
        }
        ShareableContent content;
        for (const KdeWindow* w : s.windows_.windows().frontToBack())
            content.windows.push_back(std::make_shared<CaptureWindow>(w->id, w->title));
        completion(std::move(content), std::nullopt);
    });
}

std::shared_ptr<const ContentFilter> KdeCaptureService::makeFilter(const CaptureWindowRef& window) {
    thread_.assertOnOwnThread();
    return std::make_shared<KdeCaptureFilter>(window ? window->windowID : kNullWindowID);
}

namespace {
WindowID windowOf(const std::shared_ptr<const ContentFilter>& filter) {
    const auto* f = dynamic_cast<const KdeCaptureFilter*>(filter.get());
    return f ? f->windowID : kNullWindowID;
}
}  // namespace

std::shared_ptr<CaptureStream> KdeCaptureService::makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                                             const StreamConfiguration& configuration,
                                                             std::weak_ptr<CaptureStreamDelegate> delegate) {
    thread_.assertOnOwnThread();
    return std::make_shared<KdeCaptureStream>(*this, windowOf(filter), configuration, std::move(delegate));
}

std::shared_ptr<KdeCaptureSource> KdeCaptureService::acquire(WindowID window, std::optional<CaptureError>& error) {
    thread_.assertOnOwnThread();
    auto it = sources_.find(window);
    // A source that ended is not used again: the window may have a new
    // stream now. Its users keep it, and their releases find it replaced.
    if (it != sources_.end() && it->second.source->gone()) {
        sources_.erase(it);
        it = sources_.end();
    }
    if (it == sources_.end()) {
        auto source = KdeCaptureSource::open(screencast_, windows_, loop_, window, error);
        if (!source) return nullptr;
        it = sources_.emplace(window, Entry{std::move(source), 0, 0}).first;
    }
    ++it->second.users;
    ++it->second.generation;
    return it->second.source;
}

void KdeCaptureService::release(const std::shared_ptr<KdeCaptureSource>& source) {
    thread_.assertOnOwnThread();
    if (!source) return;
    auto it = sources_.find(source->window());
    if (it == sources_.end() || it->second.source != source) return;
    if (--it->second.users > 0) return;
    if (source->gone()) {
        sources_.erase(it);
        return;
    }
    const WindowID window = source->window();
    const std::uint64_t generation = ++it->second.generation;
    std::weak_ptr<KdeCaptureService*> alive = alive_;
    loop_.after(lingerSeconds, [alive, window, generation] {
        auto self = alive.lock();
        if (!self) return;
        KdeCaptureService& s = **self;
        auto e = s.sources_.find(window);
        if (e == s.sources_.end() || e->second.users > 0 || e->second.generation != generation) return;
        s.sources_.erase(e);
    });
}

KdeFramePictureRef KdeCaptureService::shownPart(const KdeCaptureSource& source, const std::optional<Rect>& sourceRect) {
    const KdeFramePictureRef& picture = source.picture();
    if (!picture || !sourceRect) return picture;
    const double scale = source.pixelScale();
    const Rect pixels{{sourceRect->minX() * scale, sourceRect->minY() * scale},
                      {sourceRect->size.width * scale, sourceRect->size.height * scale}};
    return KdeFramePicture::partOf(picture, pixels);
}

void KdeCaptureService::captureImage(const std::shared_ptr<const ContentFilter>& filter,
                                     const StreamConfiguration& configuration,
                                     std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) {
    thread_.assertOnOwnThread();
    std::optional<CaptureError> error;
    auto source = acquire(windowOf(filter), error);
    if (!source) {
        loop_.post([completion = std::move(completion), error] { completion(nullptr, error); });
        return;
    }
    auto request = std::make_shared<StillRequest>(alive_, source, configuration.sourceRect, std::move(completion));
    source->addObserver(request);
    stills_.push_back(request);
    std::weak_ptr<StillRequest> weak = request;
    auto finish = [weak] {
        if (auto r = weak.lock()) r->finish();
    };
    // A source with a picture already answers on the loop, never before
    // captureImage returns; one without answers with its first, or not at
    // all once the limit has passed.
    if (source->picture() || source->gone()) loop_.post(finish);
    else loop_.after(stillLimitSeconds, finish);
}

void KdeCaptureService::finishStill(const std::shared_ptr<StillRequest>& request) {
    if (!request->source) return;  // answered already
    stills_.erase(std::remove(stills_.begin(), stills_.end(), request), stills_.end());
    std::shared_ptr<KdeCaptureSource> source = std::move(request->source);
    KdeFramePictureRef still = shownPart(*source, request->sourceRect);
    std::optional<CaptureError> error;
    if (!still) {
        if (!source->picture() && source->gone()) error = source->end();
        else if (!source->picture())
            error = KdeCaptureErrors::make(KdeCaptureErrors::NotCapturable, "the window's stream brought no picture");
        else
            error = KdeCaptureErrors::make(KdeCaptureErrors::NotCapturable, "the part asked for is outside the window");
    }
    release(source);
    request->completion(still, error);
}

}  // namespace loftwing
