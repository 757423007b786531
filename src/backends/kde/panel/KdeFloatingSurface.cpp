#include "backends/kde/panel/KdeFloatingSurface.h"

#include <plasma-shell-client-protocol.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace loftwing {

namespace {

constexpr std::uint32_t kXR24 = 0x34325258;  // 'XR24': B, G, R, X in memory
constexpr std::uint32_t kAR24 = 0x34325241;  // 'AR24': B, G, R, A

}  // namespace

// One shared-memory buffer of the surface: XRGB8888 (B, G, R, X in memory)
// for a frame shown as it is, ARGB8888 for a picture drawn into it.
struct KdeFloatingSurface::Buffer {
    std::uint32_t format = 0;
    int fd = -1;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    wl_buffer* buffer = nullptr;
    bool busy = false;  // attached, and not released by the compositor yet

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data) ::munmap(data, size);
        if (fd >= 0) ::close(fd);
    }
};

struct KdeFloatingSurfaceEvents {
    using Self = KdeFloatingSurface;

    static constexpr wl_buffer_listener bufferListener = {
        .release = [](void* data, wl_buffer*) { static_cast<Self::Buffer*>(data)->busy = false; },
    };
    static constexpr xdg_wm_base_listener wmBaseListener = {
        .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
    };
    static constexpr xdg_surface_listener xdgSurfaceListener = {
        .configure =
            [](void* data, xdg_surface* surface, std::uint32_t serial) {
                auto* self = static_cast<Self*>(data);
                xdg_surface_ack_configure(surface, serial);
                self->configured_ = true;
                self->present();
            },
    };
    // The copy's size is its frame's: the compositor's suggestions are not taken.
    static constexpr xdg_toplevel_listener toplevelListener = {
        .configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
        .close = [](void*, xdg_toplevel*) {},
    };
    static constexpr wl_pointer_listener pointerListener = {
        .enter =
            [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
                auto* self = static_cast<Self*>(data);
                // Every pointer of the client hears of every surface of it:
                // only this surface's events are this surface's.
                self->pointerOver_ = surface != nullptr && surface == self->surface_;
                if (!self->pointerOver_) return;
                self->pointerAt_ = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
                if (self->onPointerEnter) self->onPointerEnter(self->pointerAt_);
            },
        .leave =
            [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
                auto* self = static_cast<Self*>(data);
                if (!self->pointerOver_) return;
                self->pointerOver_ = false;
                if (self->onPointerLeave) self->onPointerLeave();
            },
        .motion =
            [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                auto* self = static_cast<Self*>(data);
                if (!self->pointerOver_) return;
                self->pointerAt_ = {wl_fixed_to_double(x), wl_fixed_to_double(y)};
                if (self->onPointerMotion) self->onPointerMotion(self->pointerAt_);
            },
        .button =
            [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
                auto* self = static_cast<Self*>(data);
                if (!self->pointerOver_) return;
                if (self->onPointerButton)
                    self->onPointerButton(self->pointerAt_, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
            },
        .axis =
            [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
                auto* self = static_cast<Self*>(data);
                if (!self->pointerOver_) return;
                if (self->onPointerAxis) self->onPointerAxis(axis, wl_fixed_to_double(value));
            },
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    };
    static constexpr wl_seat_listener seatListener = {
        .capabilities =
            [](void* data, wl_seat* seat, std::uint32_t capabilities) {
                auto* self = static_cast<Self*>(data);
                const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
                if (hasPointer && !self->pointer_) {
                    self->pointer_ = wl_seat_get_pointer(seat);
                    wl_pointer_add_listener(self->pointer_, &pointerListener, self);
                } else if (!hasPointer && self->pointer_) {
                    wl_pointer_release(self->pointer_);
                    self->pointer_ = nullptr;
                }
            },
        .name = [](void*, wl_seat*, const char*) {},
    };
};

KdeFloatingSurface::KdeFloatingSurface(WaylandConnection& connection) : connection_(connection) {
    compositor_ = static_cast<wl_compositor*>(connection_.bind(wl_compositor_interface, 4));
    shm_ = static_cast<wl_shm*>(connection_.bind(wl_shm_interface, 1));
    wmBase_ = static_cast<xdg_wm_base*>(connection_.bind(xdg_wm_base_interface, 2));
    plasmaShell_ = static_cast<org_kde_plasma_shell*>(connection_.bind(org_kde_plasma_shell_interface, 6));
    seat_ = static_cast<wl_seat*>(connection_.bind(wl_seat_interface, 5));
    if (wmBase_) xdg_wm_base_add_listener(wmBase_, &KdeFloatingSurfaceEvents::wmBaseListener, this);
    if (seat_) wl_seat_add_listener(seat_, &KdeFloatingSurfaceEvents::seatListener, this);
    if (!plasmaShell_) problem_ = "the compositor offers no org_kde_plasma_shell";
    else if (!compositor_ || !shm_ || !wmBase_)
        problem_ = "the compositor offers no wl_compositor, wl_shm or xdg_wm_base";
    connection_.flush();
}

KdeFloatingSurface::~KdeFloatingSurface() {
    dropRole();
    for (auto& b : buffers_) b.reset();
    if (pointer_) wl_pointer_release(pointer_);
    if (seat_) wl_seat_destroy(seat_);
    if (plasmaShell_) org_kde_plasma_shell_destroy(plasmaShell_);
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    connection_.flush();
}

void KdeFloatingSurface::makeRole() {
    surface_ = wl_compositor_create_surface(compositor_);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface_);
    xdg_surface_add_listener(xdgSurface_, &KdeFloatingSurfaceEvents::xdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &KdeFloatingSurfaceEvents::toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, "Loftwing");
    plasmaSurface_ = org_kde_plasma_shell_get_surface(plasmaShell_, surface_);
    org_kde_plasma_surface_set_role(plasmaSurface_, ORG_KDE_PLASMA_SURFACE_ROLE_ONSCREENDISPLAY);
    org_kde_plasma_surface_set_skip_taskbar(plasmaSurface_, 1);
    org_kde_plasma_surface_set_skip_switcher(plasmaSurface_, 1);
    org_kde_plasma_surface_set_position(plasmaSurface_, static_cast<std::int32_t>(position_.x),
                                        static_cast<std::int32_t>(position_.y));
    configured_ = false;
    if (passThrough_) applyInputRegion();
    // The first commit has no buffer: the compositor answers with the configuration.
    wl_surface_commit(surface_);
}

void KdeFloatingSurface::dropRole() {
    if (plasmaSurface_) org_kde_plasma_surface_destroy(plasmaSurface_);
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
    if (surface_) wl_surface_destroy(surface_);
    plasmaSurface_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    mapped_ = false;
    pointerOver_ = false;
}

KdeFloatingSurface::Buffer* KdeFloatingSurface::freeBuffer(std::int32_t width, std::int32_t height,
                                                           std::uint32_t format) {
    for (auto& b : buffers_)
        if (b && !b->busy && b->width == width && b->height == height && b->format == format) return b.get();
    for (auto& b : buffers_) {
        if (b && b->busy) continue;
        auto made = std::make_unique<Buffer>();
        made->format = format;
        made->width = width;
        made->height = height;
        made->stride = width * 4;
        made->size = static_cast<std::size_t>(made->stride) * static_cast<std::size_t>(height);
        made->fd = ::memfd_create("loftwing-copy", MFD_CLOEXEC);
        if (made->fd < 0 || ::ftruncate(made->fd, static_cast<off_t>(made->size)) != 0) return nullptr;
        void* mapped = ::mmap(nullptr, made->size, PROT_READ | PROT_WRITE, MAP_SHARED, made->fd, 0);
        if (mapped == MAP_FAILED) return nullptr;
        made->data = static_cast<std::uint8_t*>(mapped);
        wl_shm_pool* pool = wl_shm_create_pool(shm_, made->fd, static_cast<std::int32_t>(made->size));
        made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, made->stride, format);
        wl_shm_pool_destroy(pool);
        wl_buffer_add_listener(made->buffer, &KdeFloatingSurfaceEvents::bufferListener, made.get());
        b = std::move(made);
        return b.get();
    }
    return nullptr;  // both are on screen: this frame waits for the next
}

void KdeFloatingSurface::setPosition(Point topLeft) {
    thread_.assertOnOwnThread();
    position_ = topLeft;
    if (!plasmaSurface_) return;
    org_kde_plasma_surface_set_position(plasmaSurface_, static_cast<std::int32_t>(topLeft.x),
                                        static_cast<std::int32_t>(topLeft.y));
    connection_.flush();
}

void KdeFloatingSurface::show(const PipeWireFrame& frame) {
    thread_.assertOnOwnThread();
    if (!available() || connection_.broken() || frame.width <= 0 || frame.height <= 0) return;
    Buffer* b = freeBuffer(frame.width, frame.height, WL_SHM_FORMAT_XRGB8888);
    if (!b) return;
    // The one copy of the frame: row by row into the buffer, swapping red
    // and blue where the stream's bytes are in the other order.
    const bool sameOrder = frame.fourcc == kXR24 || frame.fourcc == kAR24;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* from = frame.data + static_cast<std::size_t>(y) * frame.stride;
        std::uint8_t* to = b->data + static_cast<std::size_t>(y) * b->stride;
        if (sameOrder) {
            std::memcpy(to, from, static_cast<std::size_t>(frame.width) * 4);
            continue;
        }
        for (std::size_t x = 0; x < static_cast<std::size_t>(frame.width); ++x) {
            to[4 * x] = from[4 * x + 2];
            to[4 * x + 1] = from[4 * x + 1];
            to[4 * x + 2] = from[4 * x];
            to[4 * x + 3] = 0xff;
        }
    }
    ++copies_;
    pending_ = b;
    if (!surface_) makeRole();
    present();
    connection_.flush();
}

void KdeFloatingSurface::show(std::int32_t width, std::int32_t height,
                              const std::function<void(std::uint8_t*, std::int32_t)>& draw) {
    thread_.assertOnOwnThread();
    if (!available() || connection_.broken() || width <= 0 || height <= 0) return;
    Buffer* b = freeBuffer(width, height, WL_SHM_FORMAT_ARGB8888);
    if (!b) return;
    draw(b->data, b->stride);
    pending_ = b;
    if (!surface_) makeRole();
    present();
    connection_.flush();
}

void KdeFloatingSurface::setInputPassesThrough(bool passes) {
    thread_.assertOnOwnThread();
    if (passes == passThrough_) return;
    passThrough_ = passes;
    if (!surface_) return;
    applyInputRegion();
    wl_surface_commit(surface_);
    connection_.flush();
}

void KdeFloatingSurface::applyInputRegion() {
    if (!passThrough_) {
        wl_surface_set_input_region(surface_, nullptr);  // all of the surface
        return;
    }
    wl_region* nothing = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
}

void KdeFloatingSurface::present() {
    if (!configured_ || !pending_ || !surface_) return;
    wl_surface_attach(surface_, pending_->buffer, 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, pending_->width, pending_->height);
    pending_->busy = true;
    pending_ = nullptr;
    wl_surface_commit(surface_);
    mapped_ = true;
}

void KdeFloatingSurface::hide() {
    thread_.assertOnOwnThread();
    pending_ = nullptr;
    dropRole();
    // The compositor need not give back the buffers of a surface that is
    // gone (it may show them while the window closes): new ones are made
    // for the next frame.
    for (auto& b : buffers_) b.reset();
    connection_.flush();
}

}  // namespace loftwing
