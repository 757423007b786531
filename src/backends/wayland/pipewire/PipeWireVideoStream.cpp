#include "backends/wayland/pipewire/PipeWireVideoStream.h"

#include "backends/posix/ErrnoText.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <cerrno>
#include <cstring>

namespace loftwing {

namespace {

// SPA's video formats and the DRM fourcc of the same bytes in memory.
struct FormatPair {
    std::uint32_t spa;
    std::uint32_t fourcc;
};
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) |
           (static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(d) << 24);
}
constexpr FormatPair kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, fourcc('X', 'R', '2', '4')},
    {SPA_VIDEO_FORMAT_BGRA, fourcc('A', 'R', '2', '4')},
    {SPA_VIDEO_FORMAT_RGBx, fourcc('X', 'B', '2', '4')},
    {SPA_VIDEO_FORMAT_RGBA, fourcc('A', 'B', '2', '4')},
};

std::uint32_t fourccOf(std::uint32_t spaFormat) {
    for (const FormatPair& f : kFormats)
        if (f.spa == spaFormat) return f.fourcc;
    return 0;
}

// The formats the stream takes: raw video in one of kFormats, any size, any rate.
const spa_pod* enumFormat(spa_pod_builder& b) {
    spa_pod_frame object{};
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), 0);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_frame choice{};
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&b, kFormats[0].spa);  // the default
    for (const FormatPair& f : kFormats) spa_pod_builder_id(&b, f.spa);
    spa_pod_builder_pop(&b, &choice);
    const spa_rectangle defaultSize{640, 480}, minSize{1, 1}, maxSize{16384, 16384};
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&b, defaultSize.width, defaultSize.height);
    spa_pod_builder_rectangle(&b, minSize.width, minSize.height);
    spa_pod_builder_rectangle(&b, maxSize.width, maxSize.height);
    spa_pod_builder_pop(&b, &choice);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_fraction(&b, 1000, 1);
    spa_pod_builder_pop(&b, &choice);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// The buffers the stream takes once the format is known: shared memory
// (a memfd, or memory PipeWire maps for us), one plane.
const spa_pod* buffers(spa_pod_builder& b) {
    spa_pod_frame object{};
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_add(&b, SPA_PARAM_BUFFERS_dataType, SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)), 0);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

}  // namespace

struct PipeWireVideoStream::Hooks {
    spa_hook core{};
    spa_hook stream{};
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};

    static void coreError(void* data, std::uint32_t id, int, int res, const char* message) {
        auto* self = static_cast<PipeWireVideoStream*>(data);
        if (id == PW_ID_CORE) self->stop(std::string("PipeWire: ") + (message ? message : spa_strerror(res)));
    }

    static void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char* message) {
        auto* self = static_cast<PipeWireVideoStream*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            self->stop(std::string("the PipeWire stream failed: ") + (message ? message : "no reason given"));
        else if (state == PW_STREAM_STATE_UNCONNECTED) self->stop("the PipeWire stream was disconnected");
    }

    // The format is known: its size and layout, and the buffers we take.
    static void paramChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<PipeWireVideoStream*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        self->width_ = static_cast<std::int32_t>(info.size.width);
        self->height_ = static_cast<std::int32_t>(info.size.height);
        self->fourcc_ = fourccOf(info.format);
        std::uint8_t storage[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[] = {buffers(b)};
        pw_stream_update_params(self->stream_, params, 1);
    }

    // The newest buffer's frame, when it holds a whole one: handed on, and counted.
    static void deliver(PipeWireVideoStream& self, spa_buffer& buffer) {
        const spa_meta_header* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) return;
        if (buffer.n_datas == 0 || !self.fourcc_ || !self.onFrame) return;
        const spa_data& d = buffer.datas[0];
        const spa_chunk* chunk = d.chunk;
        if (!d.data || !chunk || chunk->size == 0 || (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
        PipeWireFrame frame;
        frame.width = self.width_;
        frame.height = self.height_;
        frame.stride = chunk->stride > 0 ? chunk->stride : self.width_ * 4;
        frame.fourcc = self.fourcc_;
        frame.data = static_cast<const std::uint8_t*>(d.data) + chunk->offset;
        frame.size = chunk->size;
        frame.fd = d.type == SPA_DATA_MemFd ? static_cast<int>(d.fd) : -1;
        frame.offset = d.mapoffset + chunk->offset;
        const bool whole = static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height) <=
                           frame.size;
        if (!whole || frame.width <= 0 || frame.height <= 0) return;
        frame.sequence = ++self.frames_;
        self.onFrame(frame);
    }

    static void process(void* data) {
        auto* self = static_cast<PipeWireVideoStream*>(data);
        // The newest buffer only: older ones waiting are given back unseen.
        pw_buffer* newest = nullptr;
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
            if (newest) pw_stream_queue_buffer(self->stream_, newest);
            newest = b;
        }
        if (!newest) return;
        deliver(*self, *newest->buffer);
        pw_stream_queue_buffer(self->stream_, newest);
    }
};

PipeWireVideoStream::PipeWireVideoStream() = default;

std::unique_ptr<PipeWireVideoStream> PipeWireVideoStream::connect(std::uint32_t node, std::string& error) {
    pw_init(nullptr, nullptr);
    std::unique_ptr<PipeWireVideoStream> s(new PipeWireVideoStream());
    s->loop_ = pw_loop_new(nullptr);
    if (!s->loop_) {
        error = std::string("cannot make a PipeWire loop: ") + errnoText(errno);
        return nullptr;
    }
    pw_loop_enter(s->loop_);
    s->context_ = pw_context_new(s->loop_, nullptr, 0);
    if (!s->context_) {
        error = std::string("cannot make a PipeWire context: ") + errnoText(errno);
        return nullptr;
    }
    s->core_ = pw_context_connect(s->context_, nullptr, 0);
    if (!s->core_) {
        error = std::string("cannot connect to PipeWire: ") + errnoText(errno);
        return nullptr;
    }
    s->hooks_ = std::make_unique<Hooks>();
    Hooks& h = *s->hooks_;
    h.coreEvents.version = PW_VERSION_CORE_EVENTS;
    h.coreEvents.error = &Hooks::coreError;
    pw_core_add_listener(s->core_, &h.core, &h.coreEvents, s.get());

    s->stream_ = pw_stream_new(s->core_, "loftwing window copy",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s->stream_) {
        error = std::string("cannot make a PipeWire stream: ") + errnoText(errno);
        return nullptr;
    }
    h.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    h.streamEvents.state_changed = &Hooks::stateChanged;
    h.streamEvents.param_changed = &Hooks::paramChanged;
    h.streamEvents.process = &Hooks::process;
    pw_stream_add_listener(s->stream_, &h.stream, &h.streamEvents, s.get());

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[] = {enumFormat(b)};
    const int connected = pw_stream_connect(
        s->stream_, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    if (connected < 0) {
        error = std::string("cannot connect to the PipeWire node ") + std::to_string(node) + ": " +
                spa_strerror(connected);
        return nullptr;
    }
    s->notifier_ = std::make_unique<QSocketNotifier>(pw_loop_get_fd(s->loop_), QSocketNotifier::Read);
    PipeWireVideoStream* raw = s.get();
    QObject::connect(s->notifier_.get(), &QSocketNotifier::activated, [raw] { raw->iterate(); });
    // What the connection queued already.
    QMetaObject::invokeMethod(
        s->notifier_.get(), [raw] { raw->iterate(); }, Qt::QueuedConnection);
    return s;
}

PipeWireVideoStream::~PipeWireVideoStream() {
    notifier_.reset();
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
}

void PipeWireVideoStream::iterate() {
    thread_.assertOnOwnThread();
    if (stopped_) return;
    // Everything that is ready, without waiting.
    while (pw_loop_iterate(loop_, 0) > 0) {
    }
}

void PipeWireVideoStream::stop(const std::string& why) {
    if (stopped_) return;
    stopped_ = true;
    if (!notifier_) return;  // still connecting: connect() says why
    notifier_->setEnabled(false);
    // Told on the main loop, outside PipeWire's callbacks, so that the
    // receiver may destroy the stream then.
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this, why] {
            if (onStopped) onStopped(why);
        },
        Qt::QueuedConnection);
}

}  // namespace loftwing
