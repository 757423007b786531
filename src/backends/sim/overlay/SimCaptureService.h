#pragma once

#include "backends/sim/DeterministicSerialQueue.h"
#include "backends/sim/SimDesktop.h"
#include "backends/sim/overlay/SimCaptureStream.h"
#include "platform/overlay/Capture.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace loftwing {

// Window capture on the simulated desktop. Every window of the desktop is
// capturable (on screen or not) unless listed in `unlisted`; answers come on
// the completion queue "sim.capture", which SimEnvironment::advanceBy runs.
class SimCaptureService : public CaptureService {
public:
    SimCaptureService(SimDesktop& desktop, DeterministicQueueFactory& queues);

    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) override;
    std::shared_ptr<const ContentFilter> makeFilter(const CaptureWindowRef& window) override;
    std::shared_ptr<CaptureStream> makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                              const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;
    void captureImage(const std::shared_ptr<const ContentFilter>& filter, const StreamConfiguration& configuration,
                      std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) override;

    // Switches.
    std::optional<CaptureError> contentError;  // lookups fail with it while set
    std::set<WindowID> unlisted;               // windows the lookups do not list
    float pointPixelScale = 2.0f;              // of every filter made
    std::optional<CaptureError> addOutputError, startError, stopError, updateError, imageError;

    // Records.
    struct Lookup {
        bool excludeDesktopWindows;
        bool onScreenWindowsOnly;
    };
    std::vector<Lookup> lookups;
    std::vector<std::shared_ptr<SimCaptureStream>> streams;
    struct ImageRequest {
        WindowID windowID;
        StreamConfiguration configuration;
        LayerContentsRef image;  // none when it failed
    };
    std::vector<ImageRequest> images;
    std::shared_ptr<SimCaptureStream> latestStream() const { return streams.empty() ? nullptr : streams.back(); }
    // The streams of a window that run now.
    std::size_t runningStreams(WindowID windowID) const;

private:
    SimDesktop& desktop_;
    std::shared_ptr<SerialQueue> completions_;
};

// The filter of the simulated desktop: the window and a fixed scale.
class SimContentFilter : public ContentFilter {
public:
    SimContentFilter(WindowID w, float s) : windowID(w), scale(s) {}
    float pointPixelScale() const override { return scale; }
    const WindowID windowID;
    const float scale;
};

}  // namespace loftwing
