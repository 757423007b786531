#pragma once

// Watches what the screen shows at a few points — one per copy, inside the
// square where the copy shows its source's frame number (FrameStamp) — and
// records when each new number first appears there. With the time the
// source drew that number (its shared file of repaint times, same
// CLOCK_MONOTONIC), that is each frame's damage-to-screen latency, measured
// from the pixels alone, the same way for every mirror.
//
// It reads the root window (what is on the screen, whoever drew it) with a
// 1 × 1 GetImage per point every kPollInterval on a thread and connection of
// its own. The polling itself costs the X server a little; the benchmark's
// baseline runs the probe too, so that cost is subtracted.
#include <xcb/xcb.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FrameProbe {
public:
    static constexpr double kPollInterval = 0.0005;

    struct Point {
        int x = 0, y = 0;
        const double* stamps = nullptr;  // the source's repaint times, FrameStamp::kSlots of them
    };
    struct Result {
        double framesShownPerSecond = 0;  // new numbers per point per second
        std::vector<double> latencies;    // seconds, every new number of every point
        long polls = 0;
        long unreadable = 0;  // polls that read no number (a copy not showing the square)
    };

    explicit FrameProbe(std::vector<Point> points);
    ~FrameProbe();
    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;

    // Empty when the probe could not open the display.
    std::string problem() const { return problem_; }
    // Counts from now on, until stop().
    void start();
    Result stop();

    // The number shown at x, y now, read once (for finding the copies).
    static std::optional<unsigned> readOnce(xcb_connection_t* c, xcb_window_t root, int x, int y);

private:
    void run();

    std::vector<Point> points_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::string problem_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    Result result_;
    double started_ = 0, stopped_ = 0;
};
