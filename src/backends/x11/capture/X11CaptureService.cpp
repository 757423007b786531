#include "backends/x11/capture/X11CaptureService.h"

#include "backends/x11/capture/X11CaptureErrors.h"
#include "backends/x11/capture/X11CaptureFilter.h"
#include "backends/x11/capture/X11CaptureStream.h"

#include <xcb/damage.h>

#include <algorithm>

namespace loftwing {

// A still picture waiting for its window's picture to settle.
class X11CaptureService::StillRequest : public X11CaptureSource::Observer,
                                        public std::enable_shared_from_this<StillRequest> {
public:
    using Completion = std::function<void(LayerContentsRef, std::optional<CaptureError>)>;
    StillRequest(std::weak_ptr<X11CaptureService*> owner, std::shared_ptr<X11CaptureSource> captured,
                 std::optional<Rect> part, Completion done)
        : service(std::move(owner)), source(std::move(captured)), sourceRect(part), completion(std::move(done)) {}

    void sourceChanged() override {
        if (source && source->settled()) finish();
    }
    void sourceGone() override { finish(); }
    void finish() {
        if (auto s = service.lock()) (*s)->finishStill(shared_from_this());
    }

    const std::weak_ptr<X11CaptureService*> service;
    std::shared_ptr<X11CaptureSource> source;  // none once answered
    const std::optional<Rect> sourceRect;      // the part of the window wanted
    Completion completion;
};

X11CaptureService::X11CaptureService(XConnection& x, XEventPump& pump, MainLoop& loop, QueueFactory& queues,
                                     X11ClientList& clients)
    : x_(x),
      pump_(pump),
      loop_(loop),
      clients_(clients),
      queue_(queues.makeSerialQueue(QueueKind::Capture)),
      lateEvents_(pump, loop),
      alive_(std::make_shared<X11CaptureService*>(this)) {
    ext_ = X11CaptureExtensions::query(x, problem_);
    if (ext_) token_ = pump_.addHandler([this](const xcb_generic_event_t& e) { handleEvent(e); });
}

X11CaptureService::~X11CaptureService() {
    thread_.assertOnOwnThread();
    if (token_) pump_.removeHandler(token_);
    stills_.clear();
    sources_.clear();
}

void X11CaptureService::getShareableContent(
    bool /*excludeDesktopWindows*/, bool /*onScreenWindowsOnly*/,
    std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) {
    // Every client window counts, whatever the flags ask: the lookup passes
    // false for both, and a capture of a hidden window shows its last picture.
    if (!ext_) {
        queue_->async([completion = std::move(completion), problem = problem_] {
            completion(std::nullopt, X11CaptureErrors::make(X11CaptureErrors::Unavailable, problem));
        });
        return;
    }
    queue_->async([&clients = clients_, completion = std::move(completion)] {
        auto snapshot = clients.snapshot();
        if (!snapshot) {
            completion(std::nullopt, X11CaptureErrors::make(X11CaptureErrors::Unavailable,
                                                            "the window manager's window list cannot be read"));
            return;
        }
        ShareableContent content;
        for (const auto& w : snapshot->windows)
            content.windows.push_back(std::make_shared<CaptureWindow>(static_cast<WindowID>(w.id), w.name));
        completion(std::move(content), std::nullopt);
    });
}

std::shared_ptr<const ContentFilter> X11CaptureService::makeFilter(const CaptureWindowRef& window) {
    thread_.assertOnOwnThread();
    return std::make_shared<X11CaptureFilter>(window ? window->windowID : kNullWindowID);
}

namespace {
WindowID windowOf(const std::shared_ptr<const ContentFilter>& filter) {
    const auto* f = dynamic_cast<const X11CaptureFilter*>(filter.get());
    return f ? f->windowID : kNullWindowID;
}
}  // namespace

std::shared_ptr<CaptureStream> X11CaptureService::makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                                             const StreamConfiguration& configuration,
                                                             std::weak_ptr<CaptureStreamDelegate> delegate) {
    thread_.assertOnOwnThread();
    return std::make_shared<X11CaptureStream>(*this, windowOf(filter), configuration, std::move(delegate));
}

std::shared_ptr<X11CaptureSource> X11CaptureService::acquire(xcb_window_t window, std::optional<CaptureError>& error) {
    thread_.assertOnOwnThread();
    if (!ext_) {
        error = X11CaptureErrors::make(X11CaptureErrors::Unavailable, problem_);
        return nullptr;
    }
    if (window == XCB_WINDOW_NONE) {
        error = X11CaptureErrors::make(X11CaptureErrors::WindowGone, "no window");
        return nullptr;
    }
    auto it = sources_.find(window);
    if (it != sources_.end() && it->second.source->gone()) {
        byDamage_.erase(it->second.source->damage());
        sources_.erase(it);
        it = sources_.end();
    }
    if (it == sources_.end()) {
        auto source = X11CaptureSource::open(x_, *ext_, loop_, window, error);
        lateEvents_.drainSoon();
        if (!source) return nullptr;
        byDamage_[source->damage()] = window;
        it = sources_.emplace(window, Entry{std::move(source), 0, 0}).first;
    }
    ++it->second.users;
    ++it->second.generation;
    return it->second.source;
}

void X11CaptureService::release(const std::shared_ptr<X11CaptureSource>& source) {
    thread_.assertOnOwnThread();
    if (!source) return;
    auto it = sources_.find(source->window());
    if (it == sources_.end() || it->second.source != source) return;
    if (--it->second.users > 0) return;
    const xcb_window_t window = source->window();
    const std::uint64_t generation = ++it->second.generation;
    if (source->gone()) {
        byDamage_.erase(source->damage());
        sources_.erase(it);
        return;
    }
    std::weak_ptr<X11CaptureService*> alive = alive_;
    loop_.after(lingerSeconds, [alive, window, generation] {
        auto self = alive.lock();
        if (!self) return;
        X11CaptureService& s = **self;
        auto e = s.sources_.find(window);
        if (e == s.sources_.end() || e->second.users > 0 || e->second.generation != generation) return;
        s.byDamage_.erase(e->second.source->damage());
        s.sources_.erase(e);
    });
}

void X11CaptureService::captureImage(const std::shared_ptr<const ContentFilter>& filter,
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
    // A source that has settled already answers on the loop, never before
    // captureImage returns.
    if (source->settled() || source->gone()) {
        std::weak_ptr<StillRequest> weak = request;
        loop_.post([weak] {
            if (auto r = weak.lock()) r->finish();
        });
    }
}

void X11CaptureService::finishStill(const std::shared_ptr<StillRequest>& request) {
    if (!request->source) return;  // answered already
    stills_.erase(std::remove(stills_.begin(), stills_.end(), request), stills_.end());
    std::shared_ptr<X11CaptureSource> source = std::move(request->source);
    LayerContentsRef still;
    std::optional<CaptureError> error;
    if (source->gone()) {
        error = X11CaptureErrors::make(X11CaptureErrors::WindowGone, "the window was closed");
    } else if (!source->picture()) {
        error = X11CaptureErrors::make(X11CaptureErrors::NotCapturable, "the window is not mapped");
    } else if (const auto shown = request->sourceRect ? X11LayerPicture::partOf(source->picture(), *request->sourceRect)
                                                      : source->picture();
               !shown) {
        error = X11CaptureErrors::make(X11CaptureErrors::NotCapturable, "the part asked for is outside the window");
    } else if (!(still = shown->snapshot(source->window(), source->depth()))) {
        error = X11CaptureErrors::make(X11CaptureErrors::NotCapturable, "the server refused the copy");
    }
    release(source);
    lateEvents_.drainSoon();
    request->completion(still, error);
}

void X11CaptureService::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (type == ext_->damageNotifyEvent) {
        auto d = byDamage_.find(reinterpret_cast<const xcb_damage_notify_event_t&>(event).damage);
        if (d == byDamage_.end()) return;
        window = d->second;
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        window = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    } else if (type == XCB_MAP_NOTIFY) {
        window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    } else if (type == XCB_DESTROY_NOTIFY) {
        window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
    } else if (type == XCB_PROPERTY_NOTIFY) {
        window = reinterpret_cast<const xcb_property_notify_event_t&>(event).window;
    } else {
        return;
    }
    auto it = sources_.find(window);
    if (it == sources_.end()) return;
    // The source may tell streams that release it; keep it for the call.
    std::shared_ptr<X11CaptureSource> source = it->second.source;
    source->handleEvent(event);
}

}  // namespace loftwing
