#pragma once

#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace loftwing {

// One frame of a PipeWire video stream, as the stream's buffer holds it:
// valid only during the frame callback (the buffer goes back to PipeWire
// when it returns). No pixel is copied to make it: data points into the
// buffer's own memory (a memfd or memory mapped by PipeWire), and fd/offset
// name that memory where it is a file, so that a consumer can hand it on as
// it is.
struct PipeWireFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes per row
    // The pixel layout in memory, as DRM names it: 'XR24' (B, G, R, X in
    // bytes), 'AR24' (B, G, R, A), 'XB24' (R, G, B, X) or 'AB24' (R, G, B, A).
    std::uint32_t fourcc = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;  // bytes from data
    int fd = -1;           // the memory's file, or -1
    std::uint64_t offset = 0;
    std::uint64_t sequence = 0;  // counts the stream's frames from 1
};

// Receives the frames of one PipeWire video node (a window stream given by
// the compositor) on the main loop: raw video, 32 bits per pixel, in shared
// memory. The PipeWire loop runs on the main loop itself (its descriptor is
// watched by a socket notifier), so frames arrive there and nothing is
// handed between threads.
//
// onFrame runs for each new frame with pixels (when several wait, only the
// newest); onStopped once when the stream ends (the node went away, PipeWire
// went away, or an error), with a sentence saying why, on a turn of the loop
// of its own: it may destroy the stream.
//
// Main thread only; needs a Qt event loop.
class PipeWireVideoStream {
public:
    std::function<void(const PipeWireFrame&)> onFrame;
    std::function<void(const std::string& why)> onStopped;

    // Connects to the user's PipeWire daemon ($XDG_RUNTIME_DIR/pipewire-0)
    // and to the node: nothing, with a sentence in error, when it cannot.
    static std::unique_ptr<PipeWireVideoStream> connect(std::uint32_t node, std::string& error);
    ~PipeWireVideoStream();
    PipeWireVideoStream(const PipeWireVideoStream&) = delete;
    PipeWireVideoStream& operator=(const PipeWireVideoStream&) = delete;

    std::uint64_t framesReceived() const { return frames_; }
    bool stopped() const { return stopped_; }

private:
    struct Hooks;
    PipeWireVideoStream();
    void iterate();
    void stop(const std::string& why);

    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t fourcc_ = 0;
    std::uint64_t frames_ = 0;
    bool stopped_ = false;
    ThreadAffinity thread_;
};

}  // namespace loftwing
