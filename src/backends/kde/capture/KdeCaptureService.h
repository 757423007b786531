#pragma once

#include "backends/kde/capture/KdeCaptureSource.h"
#include "backends/kde/capture/KdeScreencast.h"
#include "backends/kde/windows/KdeWindowSource.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

// The filter of the KDE capture: one of Plasma's windows, by the
// compositor's number for it. Its pixels per point are known only from its
// pictures, so the filter says it does not know (the core then takes the
// screen's).
class KdeCaptureFilter : public ContentFilter {
public:
    explicit KdeCaptureFilter(WindowID window) : windowID(window) {}
    float pointPixelScale() const override { return 0.0f; }
    const WindowID windowID;
};

// Window capture on KDE Plasma with KWin's window streams
// (zkde_screencast_unstable_v1) and PipeWire; no dialog is shown.
//
// - Capturable windows: every window of Plasma's list, front to back, by
//   the compositor's number, titled with its title.
// - Streams and still pictures of a window share one KdeCaptureSource. A
//   source that nothing uses any more stays for lingerSeconds, so that the
//   still picture of an initial show and the stream started right after it
//   find the window's stream running and its picture there.
// - A still picture is the source's newest picture (or the part of it
//   asked for), waiting for the first one at most stillLimitSeconds: a
//   window whose stream brings no picture gives none, and the core goes on
//   without it.
//
// Main thread only; completions are posted to the main loop.
class KdeCaptureService : public CaptureService {
public:
    static constexpr double lingerSeconds = 3.0;
    static constexpr double stillLimitSeconds = 2.0;

    KdeCaptureService(KdeScreencast& screencast, KdeWindowSource& windows, MainLoop& loop);
    ~KdeCaptureService() override;
    KdeCaptureService(const KdeCaptureService&) = delete;
    KdeCaptureService& operator=(const KdeCaptureService&) = delete;

    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) override;
    std::shared_ptr<const ContentFilter> makeFilter(const CaptureWindowRef& desktopIndependentWindow) override;
    std::shared_ptr<CaptureStream> makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                              const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;
    void captureImage(const std::shared_ptr<const ContentFilter>& filter, const StreamConfiguration& configuration,
                      std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) override;

    MainLoop& mainLoop() { return loop_; }
    // The shared source of a window, opened when needed. Nothing, and the
    // reason in error, when the window cannot be captured.
    std::shared_ptr<KdeCaptureSource> acquire(WindowID window, std::optional<CaptureError>& error);
    // One user less; the source goes lingerSeconds after its last user.
    void release(const std::shared_ptr<KdeCaptureSource>& source);
    // Whether a source of the window is open now (used or lingering).
    bool isCapturing(WindowID window) const { return sources_.count(window) > 0; }
    // What a picture of the source shows for the part of the window asked
    // for (points from its top-left corner; none: all of it); nothing while
    // there is no picture or none of the part lies inside.
    static KdeFramePictureRef shownPart(const KdeCaptureSource& source, const std::optional<Rect>& sourceRect);

private:
    struct Entry {
        std::shared_ptr<KdeCaptureSource> source;
        int users = 0;
        std::uint64_t generation = 0;  // tells a linger timer whether it is still the last release
    };
    class StillRequest;
    void finishStill(const std::shared_ptr<StillRequest>& request);

    KdeScreencast& screencast_;
    KdeWindowSource& windows_;
    MainLoop& loop_;
    std::map<WindowID, Entry> sources_;
    std::vector<std::shared_ptr<StillRequest>> stills_;  // waiting for their first picture
    // Lets delayed tasks find out that the service is gone.
    std::shared_ptr<KdeCaptureService*> alive_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
