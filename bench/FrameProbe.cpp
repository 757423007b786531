#include "FrameProbe.h"

#include "FrameStamp.h"
#include "MonotonicClock.h"
#include "backends/x11/connection/XReply.h"

#include <time.h>

#include <cstring>

namespace {

using ImageReply = loftwing::XReply<xcb_get_image_reply_t>;

std::optional<unsigned> decodeReply(ImageReply reply) {
    if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(reply.get()), 4);
    return FrameStamp::decode(pixel);
}

xcb_get_image_cookie_t ask(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    return xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                         1, 1, ~0u);
}

}  // namespace

FrameProbe::FrameProbe(std::vector<Point> points) : points_(std::move(points)) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) {
        problem_ = "the probe cannot open the display";
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

FrameProbe::~FrameProbe() {
    if (thread_.joinable()) stop();
    if (c_) xcb_disconnect(c_);
}

std::optional<unsigned> FrameProbe::readOnce(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    return decodeReply(ImageReply(xcb_get_image_reply(c, ask(c, root, x, y), nullptr)));
}

void FrameProbe::start() {
    stop_ = false;
    result_ = {};
    thread_ = std::thread([this] { run(); });
}

FrameProbe::Result FrameProbe::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    const double seconds = stopped_ - started_;
    if (seconds > 0 && !points_.empty()) result_.framesShownPerSecond /= seconds * static_cast<double>(points_.size());
    return std::move(result_);
}

void FrameProbe::run() {
    std::vector<std::optional<unsigned>> last(points_.size());
    std::vector<xcb_get_image_cookie_t> cookies(points_.size());
    // The numbers on screen when counting starts are not new.
    for (std::size_t i = 0; i < points_.size(); ++i) last[i] = readOnce(c_, root_, points_[i].x, points_[i].y);
    started_ = monotonicSeconds();
    double next = started_;
    long shown = 0;
    while (!stop_) {
        for (std::size_t i = 0; i < points_.size(); ++i) cookies[i] = ask(c_, root_, points_[i].x, points_[i].y);
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const std::optional<unsigned> number = decodeReply(
                ImageReply(xcb_get_image_reply(c_, cookies[i], nullptr)));
            const double seen = monotonicSeconds();
            ++result_.polls;
            if (!number) {
                ++result_.unreadable;
                continue;
            }
            if (number == last[i]) continue;
            last[i] = number;
            ++shown;
            const double drawn = points_[i].stamps ? points_[i].stamps[*number % FrameStamp::kSlots] : 0;
            if (drawn > 0 && drawn <= seen) result_.latencies.push_back(seen - drawn);
        }
        next += kPollInterval;
        const double now = monotonicSeconds();
        if (next < now) next = now;  // fell behind: do not hurry to catch up
        timespec until{static_cast<time_t>(next),
                       static_cast<long>((next - static_cast<double>(static_cast<time_t>(next))) * 1e9)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    stopped_ = monotonicSeconds();
    result_.framesShownPerSecond = static_cast<double>(shown);
}
