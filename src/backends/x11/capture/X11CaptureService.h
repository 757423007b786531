#pragma once

#include "backends/x11/capture/X11CaptureExtensions.h"
#include "backends/x11/capture/X11CaptureLateEvents.h"
#include "backends/x11/capture/X11CaptureSource.h"
#include "backends/x11/connection/XEventPump.h"
#include "backends/x11/windows/X11ClientList.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SerialQueue.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// Window capture on X11 with XComposite, DAMAGE and RENDER; no pixels cross
// into the process.
//
// - Capturable windows: every client window of the window list (listed and
//   withdrawn, on screen or not), by its client window number, titled with
//   its name. The list is read on a queue of its own.
// - A filter captures one client window (not the window manager's frame, so
//   no decorations); X11 has no backing scale, its point-pixel scale is 1.
// - Streams and still pictures of a window share one X11CaptureSource. A
//   source that nothing uses any more stays for lingerSeconds, so that the
//   still picture of an initial show and the stream started right after it,
//   or a copy brought back to the front soon after it stepped behind, find
//   the window redirected and settled.
// - A still picture is a copy of the window's settled picture made on the
//   server, at the window's size (the layer stretches it).
//
// Main thread only, except getShareableContent, which may be called from
// any thread. Without the extensions every request fails with
// X11CaptureErrors::Unavailable.
class X11CaptureService : public CaptureService {
public:
    static constexpr double lingerSeconds = 3.0;

    X11CaptureService(XConnection& x, XEventPump& pump, MainLoop& loop, QueueFactory& queues, X11ClientList& clients);
    ~X11CaptureService() override;
    X11CaptureService(const X11CaptureService&) = delete;
    X11CaptureService& operator=(const X11CaptureService&) = delete;

    void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) override;
    std::shared_ptr<const ContentFilter> makeFilter(const CaptureWindowRef& desktopIndependentWindow) override;
    std::shared_ptr<CaptureStream> makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                              const StreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate) override;
    void captureImage(const std::shared_ptr<const ContentFilter>& filter, const StreamConfiguration& configuration,
                      std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) override;

    // Why capture is unavailable; empty when it works.
    const std::string& problem() const { return problem_; }
    const std::optional<X11CaptureExtensions>& extensions() const { return ext_; }
    MainLoop& mainLoop() { return loop_; }

    // The shared source of a window, opened when needed. Nothing, and the
    // reason in error, when the window cannot be captured.
    std::shared_ptr<X11CaptureSource> acquire(xcb_window_t window, std::optional<CaptureError>& error);
    // One user less; the source goes lingerSeconds after its last user.
    void release(const std::shared_ptr<X11CaptureSource>& source);
    // Whether the window is redirected by us now.
    bool isCapturing(xcb_window_t window) const { return sources_.count(window) > 0; }

    // Called on the main thread as each frame is handed out, with the time
    // (MainLoop::now) at which the first change it shows was reported; for
    // measurements.
    std::function<void(xcb_window_t window, TimePoint firstChangeAt)> onFrameDelivered;

private:
    struct Entry {
        std::shared_ptr<X11CaptureSource> source;
        int users = 0;
        std::uint64_t generation = 0;  // tells a linger timer whether it is still the last release
    };
    class StillRequest;
    void handleEvent(const xcb_generic_event_t& event);
    void finishStill(const std::shared_ptr<StillRequest>& request);

    XConnection& x_;
    XEventPump& pump_;
    MainLoop& loop_;
    X11ClientList& clients_;
    std::shared_ptr<SerialQueue> queue_;
    std::optional<X11CaptureExtensions> ext_;
    std::string problem_;
    XEventPump::Token token_ = 0;
    X11CaptureLateEvents lateEvents_;
    std::map<xcb_window_t, Entry> sources_;
    std::map<xcb_damage_damage_t, xcb_window_t> byDamage_;
    std::vector<std::shared_ptr<StillRequest>> stills_;  // waiting for their source to settle
    // Lets delayed tasks find out that the service is gone.
    std::shared_ptr<X11CaptureService*> alive_;
    ThreadAffinity thread_;  // main thread only, but for getShareableContent
};

}  // namespace loftwing
