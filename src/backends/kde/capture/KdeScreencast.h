#pragma once

#include "backends/wayland/connection/WaylandConnection.h"
#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct zkde_screencast_unstable_v1;
struct zkde_screencast_stream_unstable_v1;

namespace loftwing {

// One window's stream from KWin: while it lives, KWin renders the window by
// itself (covered or not) into a PipeWire node, and sends a frame when the
// window changes. Destroying it closes the stream.
class KdeWindowStream {
public:
    // The node to read (PipeWireVideoStream), once KWin made it.
    std::function<void(std::uint32_t node)> onCreated;
    // KWin could not make the stream, or closed it (the window went away):
    // a sentence saying why. Nothing comes after it.
    std::function<void(const std::string& why)> onEnded;

    ~KdeWindowStream();
    KdeWindowStream(const KdeWindowStream&) = delete;
    KdeWindowStream& operator=(const KdeWindowStream&) = delete;

private:
    friend class KdeScreencast;
    friend struct KdeScreencastEvents;
    KdeWindowStream(WaylandConnection& connection, zkde_screencast_stream_unstable_v1* stream);
    WaylandConnection& connection_;
    zkde_screencast_stream_unstable_v1* stream_ = nullptr;
    bool ended_ = false;
};

// KWin's window capture (zkde_screencast_unstable_v1), offered only to a
// program its desktop entry allows (X-KDE-Wayland-Interfaces). No dialog:
// the compositor streams the window asked for by its uuid, without the
// pointer.
//
// Main thread only.
class KdeScreencast {
public:
    static constexpr std::uint32_t kInterface = 3;
    static constexpr const char* kInterfaceName = "zkde_screencast_unstable_v1";

    explicit KdeScreencast(WaylandConnection& connection);
    ~KdeScreencast();
    KdeScreencast(const KdeScreencast&) = delete;
    KdeScreencast& operator=(const KdeScreencast&) = delete;

    bool available() const { return screencast_ != nullptr; }
    const std::string& problem() const { return problem_; }
    // Nothing when the protocol is not offered.
    std::unique_ptr<KdeWindowStream> streamWindow(const std::string& uuid);

private:
    WaylandConnection& connection_;
    zkde_screencast_unstable_v1* screencast_ = nullptr;
    std::string problem_;
    ThreadAffinity thread_;
};

}  // namespace loftwing
