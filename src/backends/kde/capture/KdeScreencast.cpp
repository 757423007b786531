#include "backends/kde/capture/KdeScreencast.h"

#include <zkde-screencast-unstable-v1-client-protocol.h>

namespace loftwing {

struct KdeScreencastEvents {
    static void end(KdeWindowStream& s, const std::string& why) {
        if (s.ended_) return;
        s.ended_ = true;
        if (s.onEnded) s.onEnded(why);
    }
    static constexpr zkde_screencast_stream_unstable_v1_listener listener = {
        .closed =
            [](void* data, zkde_screencast_stream_unstable_v1*) {
                end(*static_cast<KdeWindowStream*>(data), "KWin closed the window's stream");
            },
        .created =
            [](void* data, zkde_screencast_stream_unstable_v1*, std::uint32_t node) {
                auto* s = static_cast<KdeWindowStream*>(data);
                if (!s->ended_ && s->onCreated) s->onCreated(node);
            },
        .failed =
            [](void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
                end(*static_cast<KdeWindowStream*>(data),
                    std::string("KWin could not stream the window: ") + (error ? error : "no reason given"));
            },
    };
};

KdeWindowStream::KdeWindowStream(WaylandConnection& connection, zkde_screencast_stream_unstable_v1* stream)
    : connection_(connection), stream_(stream) {
    zkde_screencast_stream_unstable_v1_add_listener(stream_, &KdeScreencastEvents::listener, this);
}

KdeWindowStream::~KdeWindowStream() {
    zkde_screencast_stream_unstable_v1_close(stream_);
    connection_.flush();
}

KdeScreencast::KdeScreencast(WaylandConnection& connection) : connection_(connection) {
    if (!connection_.global(kInterfaceName)) {
        problem_ = std::string("the compositor offers no ") + kInterfaceName;
        return;
    }
    screencast_ = static_cast<zkde_screencast_unstable_v1*>(
        connection_.bind(zkde_screencast_unstable_v1_interface, kInterface));
    if (!screencast_) problem_ = std::string("binding ") + kInterfaceName + " failed";
}

KdeScreencast::~KdeScreencast() {
    if (screencast_) zkde_screencast_unstable_v1_destroy(screencast_);
    connection_.flush();
}

std::unique_ptr<KdeWindowStream> KdeScreencast::streamWindow(const std::string& uuid) {
    thread_.assertOnOwnThread();
    if (!screencast_ || connection_.broken()) return nullptr;
    zkde_screencast_stream_unstable_v1* stream = zkde_screencast_unstable_v1_stream_window(
        screencast_, uuid.c_str(), ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_HIDDEN);
    if (!stream) return nullptr;
    std::unique_ptr<KdeWindowStream> out(new KdeWindowStream(connection_, stream));
    connection_.flush();
    return out;
}

}  // namespace loftwing
