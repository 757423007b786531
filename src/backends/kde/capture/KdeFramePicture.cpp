#include "backends/kde/capture/KdeFramePicture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace loftwing {

namespace {
std::atomic<std::uint64_t> copies{0};

constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) |
           (static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(d) << 24);
}
}  // namespace

std::uint64_t KdeFramePicture::copiesMade() { return copies.load(); }

KdeFramePictureRef KdeFramePicture::copyOf(const PipeWireFrame& frame) {
    const bool bgr = frame.fourcc == fourcc('X', 'R', '2', '4') || frame.fourcc == fourcc('A', 'R', '2', '4');
    const bool rgb = frame.fourcc == fourcc('X', 'B', '2', '4') || frame.fourcc == fourcc('A', 'B', '2', '4');
    const bool opaque = frame.fourcc == fourcc('X', 'R', '2', '4') || frame.fourcc == fourcc('X', 'B', '2', '4');
    if ((!bgr && !rgb) || frame.width <= 0 || frame.height <= 0 || !frame.data) return nullptr;
    const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
    if (frame.stride < 0 || static_cast<std::size_t>(frame.stride) < rowBytes ||
        static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height) > frame.size)
        return nullptr;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(rowBytes * static_cast<std::size_t>(frame.height));
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* from = frame.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride);
        std::uint8_t* to = pixels->data() + static_cast<std::size_t>(y) * rowBytes;
        if (bgr && !opaque) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (std::int32_t x = 0; x < frame.width; ++x, from += 4, to += 4) {
            to[0] = bgr ? from[0] : from[2];
            to[1] = from[1];
            to[2] = bgr ? from[2] : from[0];
            to[3] = opaque ? 0xff : from[3];
        }
    }
    copies.fetch_add(1);
    return KdeFramePictureRef(
        new KdeFramePicture(std::move(pixels), 0, frame.width, frame.height, static_cast<std::int32_t>(rowBytes)));
}

KdeFramePictureRef KdeFramePicture::partOf(const KdeFramePictureRef& whole, const Rect& pixels) {
    if (!whole) return nullptr;
    const auto x0 = static_cast<std::int32_t>(std::clamp(std::lround(pixels.minX()), 0L, long{whole->width_}));
    const auto y0 = static_cast<std::int32_t>(std::clamp(std::lround(pixels.minY()), 0L, long{whole->height_}));
    const auto x1 = static_cast<std::int32_t>(std::clamp(std::lround(pixels.maxX()), 0L, long{whole->width_}));
    const auto y1 = static_cast<std::int32_t>(std::clamp(std::lround(pixels.maxY()), 0L, long{whole->height_}));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const std::size_t offset = whole->offset_ +
                               static_cast<std::size_t>(y0) * static_cast<std::size_t>(whole->stride_) +
                               static_cast<std::size_t>(x0) * 4;
    return KdeFramePictureRef(new KdeFramePicture(whole->pixels_, offset, x1 - x0, y1 - y0, whole->stride_));
}

std::uint32_t KdeFramePicture::argbAt(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) +
                            static_cast<std::size_t>(x) * 4;
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace loftwing
