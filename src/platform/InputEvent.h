#pragma once

#include "platform/Geometry.h"

#include <cstdint>

namespace loftwing {

// Event types as the panel reports them (the numbering of the desktop's own
// event records; posted events use the same numbers for the mouse types).
namespace InputEventType {
constexpr std::uint32_t LeftMouseDown = 1;
constexpr std::uint32_t LeftMouseUp = 2;
constexpr std::uint32_t RightMouseDown = 3;
constexpr std::uint32_t RightMouseUp = 4;
constexpr std::uint32_t MouseMoved = 5;
constexpr std::uint32_t LeftMouseDragged = 6;
constexpr std::uint32_t RightMouseDragged = 7;
constexpr std::uint32_t MouseEntered = 8;
constexpr std::uint32_t MouseExited = 9;
constexpr std::uint32_t ScrollWheel = 22;
constexpr std::uint32_t OtherMouseDown = 25;
constexpr std::uint32_t OtherMouseUp = 26;
constexpr std::uint32_t OtherMouseDragged = 27;
}  // namespace InputEventType

// Bit of an event type in an event mask (left mouse up | left mouse dragged = 68).
constexpr std::uint64_t eventMaskBit(std::uint32_t type) { return std::uint64_t{1} << type; }

// Modifier flags in the bit layout the core uses everywhere.
namespace ModifierFlag {
constexpr std::uint64_t CapsLock = 0x10000;
constexpr std::uint64_t Shift = 0x20000;
constexpr std::uint64_t Control = 0x40000;
constexpr std::uint64_t Option = 0x80000;
constexpr std::uint64_t Command = 0x100000;  // Super on X11
constexpr std::uint64_t NumericPad = 0x200000;
constexpr std::uint64_t Help = 0x400000;
constexpr std::uint64_t Function = 0x800000;
// The four a shortcut counts and a forwarded event carries; the others (Caps
// Lock, the numeric pad, Help, Function) never take part.
constexpr std::uint64_t ShiftControlOptionCommand = Shift | Control | Option | Command;
}  // namespace ModifierFlag

// One mouse or scroll event as the floating panel receives it.
struct InputEvent {
    std::uint32_t type = 0;
    // Panel coordinates: origin at the panel's bottom-left corner, y upwards.
    Point locationInWindow;
    std::uint64_t modifierFlags = 0;
    std::int64_t clickCount = 0;
    double pressure = 0;
    // 0 left, 1 right, 2 and up the other buttons.
    std::int64_t buttonNumber = 0;
    // Positive y moves towards the top of the content; in lines, or in points
    // when the deltas are precise (a trackpad).
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
};

}  // namespace loftwing
