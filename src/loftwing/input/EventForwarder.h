#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/input/OverlayEventRouterDelegate.h"
#include "platform/overlay/EventPoster.h"
#include "platform/overlay/InputEvent.h"

#include <cstdint>
#include <optional>

namespace loftwing {

// Turns an event on a floating copy into a synthetic event for the real
// window's process, at the same fraction of the real window as the pointer
// is of the copy.
namespace EventForwarder {

// Posts the matching mouse or scroll event to the overlay's target; drops
// the event silently when the target has no bounds, the copy has no size,
// the point lies outside the copy or the event cannot be made.
void forward(Runtime& rt, const InputEvent& event, const OverlayEventRouterDelegate& overlay);

struct MouseMapping {
    EventType type;
    MouseButton button;
    friend bool operator==(const MouseMapping&, const MouseMapping&) = default;
};
// The posted type and button for a mouse event type; none for other types.
std::optional<MouseMapping> mouseType(EventType inputEventType);

// Whole wheel steps: 0 for 0, otherwise rounded half away from zero, and at
// least one step in the delta's direction.
std::int32_t scrollSteps(double delta);

// Posts a left click (a press and its release) at a point in window-server
// coordinates to a window of a process, as a click on its copy would be.
void postClick(Runtime& rt, ProcessID pid, WindowID windowID, Point p);

// The Command, Option, Control and Shift bits of the flags; nothing else.
std::uint64_t forwardedFlags(std::uint64_t modifierFlags);

}  // namespace EventForwarder
}  // namespace loftwing
