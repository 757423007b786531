#pragma once

#include "backends/wayland/pipewire/PipeWireVideoStream.h"
#include "platform/base/Geometry.h"
#include "platform/overlay/Layer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace loftwing {

// One picture of a window from its stream, as a layer's contents: the
// frame's pixels copied once out of PipeWire's buffer (which goes back to
// PipeWire when the frame's callback returns), in one layout whatever the
// stream's: 32 bits a pixel, B, G, R, A in memory, premultiplied, alpha 255
// where the stream has none (what QImage calls ARGB32_Premultiplied).
//
// A part of it (a cropped copy's region) shares the same pixels: no copy.
class KdeFramePicture : public LayerContents {
public:
    // The frame's pixels; nothing for a frame of a layout not known.
    static std::shared_ptr<const KdeFramePicture> copyOf(const PipeWireFrame& frame);
    // The part within this picture's pixels (clipped to it); nothing when
    // none of it lies inside.
    static std::shared_ptr<const KdeFramePicture> partOf(const std::shared_ptr<const KdeFramePicture>& whole,
                                                         const Rect& pixels);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t stride() const { return stride_; }  // bytes from one row to the next
    // The first pixel of the picture's top row.
    const std::uint8_t* pixels() const { return pixels_->data() + offset_; }
    // The pixel at x, y as 0xAARRGGBB.
    std::uint32_t argbAt(std::int32_t x, std::int32_t y) const;
    // Counts the pictures copied out of a stream's buffers, in this process.
    static std::uint64_t copiesMade();

private:
    KdeFramePicture(std::shared_ptr<const std::vector<std::uint8_t>> pixels, std::size_t offset, std::int32_t width,
                    std::int32_t height, std::int32_t stride)
        : pixels_(std::move(pixels)), offset_(offset), width_(width), height_(height), stride_(stride) {}
    std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
    std::size_t offset_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
};
using KdeFramePictureRef = std::shared_ptr<const KdeFramePicture>;

}  // namespace loftwing
