#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>

namespace loftwing {

// Mouse and scroll event types, for the events a panel receives and for the
// synthetic events posted to another process alike: the numbering of
// NSEventType, which for these types is also that of the posted CGEventType
// (kCGEventLeftMouseDown = 1 ...). Entered and exited are never posted.
enum class EventType : std::uint32_t {
    None = 0,
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    ScrollWheel = 22,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};

// The type's number, for log lines and the backends' own records.
constexpr std::uint32_t eventTypeNumber(EventType type) { return static_cast<std::uint32_t>(type); }

// Bit of an event type in an event mask (left mouse up | left mouse dragged = 68).
constexpr std::uint64_t eventMaskBit(EventType type) { return std::uint64_t{1} << eventTypeNumber(type); }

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
    EventType type = EventType::None;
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
