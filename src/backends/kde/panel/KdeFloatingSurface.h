#pragma once

#include "backends/wayland/connection/WaylandConnection.h"
#include "backends/wayland/pipewire/PipeWireVideoStream.h"
#include "platform/base/Geometry.h"
#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_surface;
struct wl_buffer;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct org_kde_plasma_shell;
struct org_kde_plasma_surface;

namespace loftwing {

// The floating copy's surface on KDE Plasma: a window of our own that KWin
// keeps above the others, active and keep-above ones included, at the
// position we give, and that takes the pointer without taking the keyboard
// from the front window. It is an xdg toplevel with Plasma's
// "onscreendisplay" role (org_kde_plasma_surface), placed with
// set_position, out of the task bar and the window switcher. (A layer-shell
// surface would take the keyboard on a click; Qt's stays-on-top and
// does-not-accept-focus flags are ignored on Wayland.)
//
// show() puts a frame on it: the frame's pixels are copied once into one of
// the surface's two shared-memory buffers (the one the compositor is not
// reading), which is attached as it is. hide() unmaps it; the next show()
// maps it again at its place.
//
// Main thread only.
class KdeFloatingSurface {
public:
    explicit KdeFloatingSurface(WaylandConnection& connection);
    ~KdeFloatingSurface();
    KdeFloatingSurface(const KdeFloatingSurface&) = delete;
    KdeFloatingSurface& operator=(const KdeFloatingSurface&) = delete;

    // Whether the compositor offers what the surface needs; why not in problem().
    bool available() const { return plasmaShell_ && compositor_ && shm_ && wmBase_; }
    const std::string& problem() const { return problem_; }

    // The top-left corner, in the compositor's coordinates.
    void setPosition(Point topLeft);
    const Point& position() const { return position_; }
    // Shows the frame at its own pixel size.
    void show(const PipeWireFrame& frame);
    // Shows a picture of that pixel size drawn straight into a free buffer
    // of the surface (premultiplied ARGB, B, G, R, A in memory; transparent
    // where nothing is drawn): draw gets the buffer's first pixel and its
    // bytes per row. Nothing is drawn while both buffers are on screen.
    void show(std::int32_t width, std::int32_t height,
              const std::function<void(std::uint8_t* pixels, std::int32_t stride)>& draw);
    void hide();
    bool mapped() const { return mapped_; }
    // Frames whose pixels were copied into a buffer of the surface: one per shown frame.
    std::uint64_t pixelCopies() const { return copies_; }

    // True: the pointer passes through the surface to what lies beneath
    // (an empty input region); false: the surface takes it.
    void setInputPassesThrough(bool passes);
    bool inputPassesThrough() const { return passThrough_; }

    // A pointer button on the surface: its point in the surface's pixels,
    // the Linux button code (BTN_LEFT is 0x110) and whether it went down.
    std::function<void(Point, std::uint32_t button, bool pressed)> onPointerButton;
    // The pointer came onto the surface, moved on it (its point in the
    // surface's pixels) or left it.
    std::function<void(Point)> onPointerEnter;
    std::function<void(Point)> onPointerMotion;
    std::function<void()> onPointerLeave;
    // The wheel or a scroll on the surface: the axis (0 vertical, 1
    // horizontal) and the distance, positive down or right, in the
    // compositor's units (10 a wheel notch).
    std::function<void(std::uint32_t axis, double value)> onPointerAxis;

private:
    friend struct KdeFloatingSurfaceEvents;
    struct Buffer;
    void makeRole();
    void dropRole();
    void present();
    Buffer* freeBuffer(std::int32_t width, std::int32_t height, std::uint32_t format);
    void applyInputRegion();

    WaylandConnection& connection_;
    std::string problem_;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    org_kde_plasma_shell* plasmaShell_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    org_kde_plasma_surface* plasmaSurface_ = nullptr;
    std::unique_ptr<Buffer> buffers_[2];
    Buffer* pending_ = nullptr;  // the newest frame, waiting for the surface's configuration
    bool configured_ = false;
    bool mapped_ = false;
    Point position_{};
    Point pointerAt_{};
    bool pointerOver_ = false;  // the pointer is on this surface (entered, not left)
    std::uint64_t copies_ = 0;
    bool passThrough_ = false;
    ThreadAffinity thread_;
};

}  // namespace loftwing
