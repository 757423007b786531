#pragma once

// The number of a source repaint as a colour: red and green carry the
// number (16 bits), blue a check (red ^ green ^ 0xA5), so that a pixel of
// any other colour — the source's background, its bar, a copy's own chrome,
// a blend at the square's scaled edge — reads as no number rather than a
// wrong one. The source draws the square of this colour at kSquareX,
// kSquareY; a copy at half size still shows a uniform 32 × 32 square of it.
#include <cstdint>
#include <optional>

namespace FrameStamp {

constexpr int kSquareX = 16, kSquareY = 16, kSquareSize = 64;
// Slots of the shared file of repaint times: numbers are taken modulo this.
constexpr unsigned kSlots = 1u << 16;

constexpr std::uint32_t check(std::uint32_t red, std::uint32_t green) { return (red ^ green ^ 0xA5u) & 0xFFu; }

constexpr std::uint32_t colour(unsigned frame) {
    const std::uint32_t red = (frame >> 8) & 0xFF, green = frame & 0xFF;
    return red << 16 | green << 8 | check(red, green);
}

// A colour that changes with the frame and never carries a number.
constexpr std::uint32_t background(unsigned frame) {
    const std::uint32_t red = (frame * 37) & 0xFF, green = (frame * 11) & 0xFF;
    return red << 16 | green << 8 | (check(red, green) ^ 0x55u);
}

// The number a pixel (0xRRGGBB, any bits above ignored) carries, if any.
constexpr std::optional<unsigned> decode(std::uint32_t pixel) {
    const std::uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    if (blue != check(red, green)) return std::nullopt;
    return red << 8 | green;
}

}  // namespace FrameStamp
