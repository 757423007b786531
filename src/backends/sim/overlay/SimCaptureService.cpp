#include "backends/sim/overlay/SimCaptureService.h"

#include "backends/sim/overlay/SimPicture.h"

namespace loftwing {

SimCaptureService::SimCaptureService(SimDesktop& desktop, DeterministicQueueFactory& queues)
    : desktop_(desktop), completions_(queues.makeLabelledQueue("sim.capture")) {}

void SimCaptureService::getShareableContent(
    bool excludeDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) {
    lookups.push_back({excludeDesktopWindows, onScreenWindowsOnly});
    // Answered from the desktop as it is when the answer comes.
    completions_->async([this, completion = std::move(completion)] {
        if (contentError) {
            completion(std::nullopt, contentError);
            return;
        }
        ShareableContent content;
        for (const auto& w : desktop_.stack())
            if (!unlisted.count(w->number))
                content.windows.push_back(std::make_shared<CaptureWindow>(w->number, w->name));
        completion(std::move(content), std::nullopt);
    });
}

std::shared_ptr<const ContentFilter> SimCaptureService::makeFilter(const CaptureWindowRef& window) {
    return std::make_shared<SimContentFilter>(window ? window->windowID : 0, pointPixelScale);
}

std::shared_ptr<CaptureStream> SimCaptureService::makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                                             const StreamConfiguration& configuration,
                                                             std::weak_ptr<CaptureStreamDelegate> delegate) {
    auto f = std::dynamic_pointer_cast<const SimContentFilter>(filter);
    auto s = std::make_shared<SimCaptureStream>(f ? f->windowID : 0, configuration, std::move(delegate), completions_);
    s->addOutputError = addOutputError;
    s->startError = startError;
    s->stopError = stopError;
    s->updateError = updateError;
    streams.push_back(s);
    return s;
}

void SimCaptureService::captureImage(const std::shared_ptr<const ContentFilter>& filter,
                                     const StreamConfiguration& configuration,
                                     std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) {
    auto f = std::dynamic_pointer_cast<const SimContentFilter>(filter);
    const WindowID w = f ? f->windowID : 0;
    LayerContentsRef image;
    if (!imageError) image = std::make_shared<SimPicture>("still", w, static_cast<int>(images.size()) + 1);
    images.push_back({w, configuration, image});
    completions_->async([image, error = imageError, completion = std::move(completion)] { completion(image, error); });
}

std::size_t SimCaptureService::runningStreams(WindowID windowID) const {
    std::size_t n = 0;
    for (const auto& s : streams)
        if (s->windowID == windowID && s->running) ++n;
    return n;
}

}  // namespace loftwing
