#pragma once

#include "platform/base/SerialQueue.h"
#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"
#include "platform/overlay/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// Window capture: the list of capturable windows, a live stream of one
// window's frames at a requested pixel size and maximum rate, and single
// still pictures. Completions and delegate calls may arrive on any thread or
// queue of the backend's; frames arrive on the queue given to
// CaptureStream::addStreamOutput.

struct CaptureError {
    std::string domain;
    std::int64_t code = 0;
    std::string text;
    // "Error Domain=<domain> Code=<code> \"<text>\"", for the log.
    std::string description() const;
};

namespace CaptureErrorDomain {
constexpr const char* Stream = "SCStreamErrorDomain";
}
namespace CaptureErrorCode {
constexpr std::int64_t UserDeclined = -3801;  // the user refused screen capture
}

// A capturable window. Backends subclass it to carry their handle.
class CaptureWindow : public PlatformObject {
public:
    CaptureWindow(WindowID id, std::optional<std::string> t) : windowID(id), title(std::move(t)) {}
    const WindowID windowID;
    const std::optional<std::string> title;
};
using CaptureWindowRef = std::shared_ptr<const CaptureWindow>;

struct ShareableContent {
    std::vector<CaptureWindowRef> windows;
};

// What to capture: one window alone, wherever it is and whatever covers it.
class ContentFilter {
public:
    virtual ~ContentFilter() = default;
    // Pixels per point of the captured window; below 1 when unknown.
    virtual float pointPixelScale() const = 0;
};

// A time as a fraction value / timescale of a second.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    // The nearest fraction with that timescale.
    static MediaTime fromSeconds(double seconds, std::int32_t preferredTimescale);
    double seconds() const { return timescale ? static_cast<double>(value) / timescale : 0.0; }
    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

namespace CapturePixelFormat {
constexpr std::uint32_t BGRA = 0x42475241;  // 32-bit blue, green, red, alpha
}
namespace CaptureResolution {
constexpr int Automatic = 0;
constexpr int Best = 1;
constexpr int Nominal = 2;
}  // namespace CaptureResolution

struct StreamConfiguration {
    std::int64_t width = 0;  // output pixels
    std::int64_t height = 0;
    int captureResolution = CaptureResolution::Automatic;
    bool scalesToFit = false;  // the window is scaled into the output size
    bool showsCursor = true;
    std::uint32_t pixelFormat = CapturePixelFormat::BGRA;
    int queueDepth = 3;
    MediaTime minimumFrameInterval;  // no faster than one frame per interval
    // The part of the window captured, in the window's own coordinates
    // (points from the top-left corner of its window-list bounds, y down);
    // none: the whole window. Frames and still pictures then show that part
    // alone, less whatever of it lies outside the window; while nothing of
    // it does, a stream hands out no frames and a still picture fails. A
    // running stream given a new part hands out a frame of it.
    std::optional<Rect> sourceRect;
    friend bool operator==(const StreamConfiguration&, const StreamConfiguration&) = default;
};

enum class StreamOutputType { Screen = 0, Audio = 1 };

// What a sample of a stream is: only a complete frame has new pixels.
enum class FrameStatus : std::int64_t { Complete = 0, Idle = 1, Blank = 2, Suspended = 3, Started = 4, Stopped = 5 };

// A captured frame's pixels: its size and the surface behind it, which a
// layer can show without the pixels being copied.
class PixelBuffer : public PlatformObject {
public:
    PixelBuffer(std::int64_t w, std::int64_t h, LayerContentsRef s) : width(w), height(h), surface(std::move(s)) {}
    const std::int64_t width;
    const std::int64_t height;
    const LayerContentsRef surface;  // none: no surface
};
using PixelBufferRef = std::shared_ptr<const PixelBuffer>;

struct CaptureSample {
    StreamOutputType type = StreamOutputType::Screen;
    // The status attached to the frame; none without attachments.
    std::optional<FrameStatus> frameStatus;
    PixelBufferRef pixelBuffer;  // none: no pixels
};

class CaptureStream;

class CaptureStreamOutput {
public:
    virtual ~CaptureStreamOutput() = default;
    // On the queue the output was added with.
    virtual void streamDidOutputSample(CaptureStream& stream, const CaptureSample& sample) = 0;
};

class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    // The system stopped the stream.
    virtual void streamDidStop(CaptureStream& stream, const CaptureError& error) = 0;
};

using CaptureCompletion = std::function<void(std::optional<CaptureError>)>;

class CaptureStream : public std::enable_shared_from_this<CaptureStream> {
public:
    virtual ~CaptureStream() = default;
    // The output is held weakly; an error means it was not added.
    virtual std::optional<CaptureError> addStreamOutput(std::weak_ptr<CaptureStreamOutput> output,
                                                        StreamOutputType type,
                                                        std::shared_ptr<SerialQueue> sampleHandlerQueue) = 0;
    virtual void startCapture(CaptureCompletion completion) = 0;
    virtual void stopCapture(CaptureCompletion completion) = 0;
    // Takes effect without a restart: a new frame interval, a new output size.
    virtual void updateConfiguration(const StreamConfiguration& configuration, CaptureCompletion completion) = 0;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    // The capturable windows, or an error.
    virtual void getShareableContent(
        bool excludeDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> completion) = 0;
    virtual std::shared_ptr<const ContentFilter> makeFilter(const CaptureWindowRef& desktopIndependentWindow) = 0;
    // The delegate is held weakly.
    virtual std::shared_ptr<CaptureStream> makeStream(const std::shared_ptr<const ContentFilter>& filter,
                                                      const StreamConfiguration& configuration,
                                                      std::weak_ptr<CaptureStreamDelegate> delegate) = 0;
    // One still picture, or an error.
    virtual void captureImage(const std::shared_ptr<const ContentFilter>& filter,
                              const StreamConfiguration& configuration,
                              std::function<void(LayerContentsRef, std::optional<CaptureError>)> completion) = 0;
};

}  // namespace loftwing
