// The window the benchmarks mirror, drawn by a process of its own so that its
// drawing does not count as the mirror's: WIDTHxHEIGHT at X,Y, repainted all
// over every INTERVAL seconds (a colour that changes and a bar that moves),
// or drawn once and left still.
//
// Each repaint carries its number in the colour of a 64 × 64 square at
// 16, 16 (FrameStamp), drawn last, and, with --stamps, the repaint's time
// (CLOCK_MONOTONIC, taken when its requests are flushed to the server) goes
// into a shared file at the number's slot. A probe that reads the number
// from a copy's pixels thus knows when the source drew what the copy shows.
// The window's id is printed on stdout, in decimal, once it is mapped.
//
// Repaints fall on a grid of the monotonic clock: at PHASE seconds (0 unless
// given) past each multiple of INTERVAL. Sources side by side given phases
// apart thus keep those phases in every run, whatever their start.
//
//   overlay_bench_source WIDTH HEIGHT INTERVAL [X Y [STAMPS [PHASE]]]
//   (INTERVAL 0: draw once and stay still)
#include "FrameStamp.h"
#include "MonotonicClock.h"
#include "backends/x11/connection/XReply.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The shared file of repaint times, mapped; nothing, once the reason is
// printed, when it cannot be.
double* mapStamps(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, FrameStamp::kSlots * sizeof(double)) != 0) {
        std::perror("overlay_bench_source: stamps");
        return nullptr;
    }
    void* m = mmap(nullptr, FrameStamp::kSlots * sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) {
        std::perror("overlay_bench_source: stamps");
        return nullptr;
    }
    return static_cast<double*>(m);
}

// The source's window, mapped, and what it is drawn with.
struct Window {
    xcb_window_t id;
    xcb_gcontext_t gc;
};

Window openWindow(xcb_connection_t* c, int x, int y, int width, int height) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x202020, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Named by its place, so that sources side by side can be told apart.
    const std::string title = "Loftwing bench source at " + std::to_string(x) + "," + std::to_string(y);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 4;  // USPosition | PPosition: where asked
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    xcb_map_window(c, w);
    xcb_flush(c);
    return {w, gc};
}

// The repaints: the colour, the bar, then the frame number's square, and
// the repaint's time in the stamps (when there are stamps).
class Painter {
public:
    Painter(xcb_connection_t* c, Window w, int width, int height, double* stamps)
        : c_(c), w_(w), width_(width), height_(height), stamps_(stamps) {}

    // Repaints so far.
    unsigned frame = 0;

    void draw() {
        ++frame;
        fill(FrameStamp::background(frame), 0, 0, width_, height_);
        fill(0xffffff, static_cast<int>((frame * 8) % static_cast<unsigned>(width_)), 0, 40, height_);
        fill(FrameStamp::colour(frame), FrameStamp::kSquareX, FrameStamp::kSquareY, FrameStamp::kSquareSize,
             FrameStamp::kSquareSize);
        xcb_flush(c_);
        if (stamps_) stamps_[frame % FrameStamp::kSlots] = monotonicSeconds();
    }

private:
    void fill(std::uint32_t colour, int fx, int fy, int fw, int fh) {
        xcb_change_gc(c_, w_.gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{static_cast<std::int16_t>(fx), static_cast<std::int16_t>(fy),
                                static_cast<std::uint16_t>(fw), static_cast<std::uint16_t>(fh)};
        xcb_poly_fill_rectangle(c_, w_.id, w_.gc, 1, &r);
    }

    xcb_connection_t* c_;
    Window w_;
    int width_, height_;
    double* stamps_;
};

// The first point of the grid from t on; after a late repaint, the next one
// still on the grid.
double gridAfter(double t, double interval, double phase) {
    if (interval == 0) return t;
    // (less a hair: a point of the grid itself, give or take rounding, counts)
    return phase + std::ceil((t - phase) / interval - 1e-6) * interval;
}

// Waits for an event, or, while the source moves, for one or the next
// repaint's time, whichever comes first.
void waitForTurn(pollfd& fd, bool still, double next) {
    if (still) {
        poll(&fd, 1, -1);
        return;
    }
    const double wait = next - monotonicSeconds();
    if (wait > 0) poll(&fd, 1, static_cast<int>(wait * 1000) + 1);
}

// Takes the events that came: whether one was an Expose.
bool takeEvents(xcb_connection_t* c) {
    bool exposed = false;
    while (const loftwing::XReply<xcb_generic_event_t> e{xcb_poll_for_event(c)})
        exposed = exposed || (e->response_type & 0x7f) == XCB_EXPOSE;
    return exposed;
}

// Repaints on the grid (with interval 0: once, and again when uncovered)
// until the display connection ends.
int repaint(xcb_connection_t* c, Painter& painter, double interval, double phase) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    double next = gridAfter(monotonicSeconds(), interval, phase);
    for (;;) {
        waitForTurn(fd, interval == 0 && painter.frame > 0, next);
        const bool exposed = takeEvents(c);
        if (xcb_connection_has_error(c)) return 0;
        if (interval == 0) {
            // Still: one drawing, and the same again when uncovered.
            if (painter.frame == 0 || exposed) {
                if (painter.frame > 0) --painter.frame;
                painter.draw();
            }
            continue;
        }
        if (monotonicSeconds() < next) continue;
        // Fell behind: do not catch up.
        next = gridAfter(std::max(next + interval, monotonicSeconds()), interval, phase);
        painter.draw();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6 && argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: overlay_bench_source WIDTH HEIGHT INTERVAL [X Y [STAMPS [PHASE]]]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const double interval = std::atof(argv[3]);
    const int x = argc > 4 ? std::atoi(argv[4]) : 0, y = argc > 4 ? std::atoi(argv[5]) : 0;
    const double phase = argc > 7 ? std::atof(argv[7]) : 0;
    if (width <= 0 || height <= 0 || interval < 0 || phase < 0) return 2;

    double* stamps = nullptr;
    if (argc >= 7) {
        stamps = mapStamps(argv[6]);
        if (!stamps) return 1;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "overlay_bench_source: cannot open the display\n");
        return 1;
    }
    const Window w = openWindow(c, x, y, width, height);
    std::printf("%u\n", w.id);
    std::fflush(stdout);

    Painter painter(c, w, width, height, stamps);
    return repaint(c, painter, interval, phase);
}
