#pragma once

#include "backends/kde/capture/KdeFramePicture.h"
#include "backends/kde/capture/KdeScreencast.h"
#include "backends/kde/windows/KdeWindowSource.h"
#include "backends/wayland/pipewire/PipeWireVideoStream.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Capture.h"

#include <memory>
#include <optional>
#include <vector>

namespace loftwing {

// One window's pictures from KWin, shared by the streams and still pictures
// of that window: KWin's stream of it (KdeWindowStream), the PipeWire video
// of that stream, and the newest picture, copied once out of PipeWire's
// buffer as it comes (KdeFramePicture). KWin sends a picture when the
// stream starts and then when the window changes.
//
// The source ends, once, when KWin refuses or closes the window's stream,
// PipeWire cannot be reached or stops the video, or the window leaves
// Plasma's list (closed before KWin answered); its observers are told on a
// turn of the loop of its own, so that they may let it go then. Its newest
// picture stays.
//
// Main thread only.
class KdeCaptureSource : public std::enable_shared_from_this<KdeCaptureSource> {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // A new picture came.
        virtual void sourceChanged() = 0;
        virtual void sourceGone(const CaptureError& why) = 0;
    };

    // Nothing, and the reason in error, when the window is not listed or
    // the compositor streams no window.
    static std::shared_ptr<KdeCaptureSource> open(KdeScreencast& screencast, KdeWindowSource& windows, MainLoop& loop,
                                                  WindowID window, std::optional<CaptureError>& error);
    ~KdeCaptureSource();
    KdeCaptureSource(const KdeCaptureSource&) = delete;
    KdeCaptureSource& operator=(const KdeCaptureSource&) = delete;

    WindowID window() const { return window_; }
    // The newest picture; none before the first.
    const KdeFramePictureRef& picture() const { return picture_; }
    // The newest picture's pixels per point of the window's place in the
    // list (1 before the first, or while the window has no place).
    double pixelScale() const { return pixelScale_; }
    bool gone() const { return end_.has_value(); }
    const std::optional<CaptureError>& end() const { return end_; }
    // Pictures taken from the stream.
    std::uint64_t picturesReceived() const { return pictures_; }
    // Held weakly.
    void addObserver(std::weak_ptr<Observer> observer);

private:
    KdeCaptureSource(KdeWindowSource& windows, MainLoop& loop, WindowID window);
    void connectVideo(std::uint32_t node);
    void frameArrived(const PipeWireFrame& frame);
    void windowsChanged();
    void endSoon(CaptureError why);

    KdeWindowSource& windows_;
    MainLoop& loop_;
    const WindowID window_;
    std::unique_ptr<KdeWindowStream> stream_;
    std::unique_ptr<PipeWireVideoStream> video_;
    KdeWindowSource::Token token_ = 0;
    KdeFramePictureRef picture_;
    double pixelScale_ = 1.0;
    std::optional<CaptureError> end_;
    std::uint64_t pictures_ = 0;
    std::vector<std::weak_ptr<Observer>> observers_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
