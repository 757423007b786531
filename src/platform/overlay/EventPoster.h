#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"
#include "platform/overlay/InputEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace loftwing {

// Synthetic mouse and scroll events for another process.

// Where a source's state comes from; the combined session state is 0.
enum class EventSourceState : std::int32_t { Private = -1, CombinedSession = 0, HIDSystem = 1 };

// An event source; backends subclass it.
class EventSource : public PlatformObject {};
using EventSourceRef = std::shared_ptr<const EventSource>;

enum class MouseButton : std::uint32_t { Left = 0, Right = 1, Center = 2 };
enum class ScrollUnit : std::uint32_t { Pixel = 0, Line = 1 };

// Numbered fields of a posted event.
namespace EventField {
constexpr std::uint32_t MouseEventClickState = 1;                // integer
constexpr std::uint32_t MouseEventPressure = 2;                  // double
constexpr std::uint32_t MouseEventButtonNumber = 3;              // integer
constexpr std::uint32_t EventTargetUnixProcessID = 40;           // integer
constexpr std::uint32_t TargetWindowNumber = 51;                 // integer: the window the event is for
constexpr std::uint32_t TargetWindowFlag = 58;                   // integer: 1 when field 51 is set
constexpr std::uint32_t ScrollWheelEventIsContinuous = 88;       // integer
constexpr std::uint32_t MouseEventWindowUnderMousePointer = 91;  // integer
constexpr std::uint32_t MouseEventWindowUnderMousePointerThatCanHandleThisEvent = 92;  // integer
constexpr std::uint32_t ScrollWheelEventPointDeltaAxis1 = 96;                          // double, vertical points
constexpr std::uint32_t ScrollWheelEventPointDeltaAxis2 = 97;                          // double, horizontal points
}  // namespace EventField

// An event being built: what it was created with, then every field written,
// in the order written. The backend turns it into its own events when posted.
struct SyntheticEvent {
    enum class Kind { Mouse, ScrollWheel };
    Kind kind = Kind::Mouse;
    EventType type = EventType::None;
    EventSourceRef source;
    Point location;                          // window-server coordinates
    MouseButton button = MouseButton::Left;  // mouse events
    ScrollUnit units = ScrollUnit::Line;     // scroll events
    std::uint32_t wheelCount = 0;
    std::array<std::int32_t, 3> wheels{};  // 1: vertical, 2: horizontal, 3: unused
    std::uint64_t flags = 0;               // ModifierFlag bits
    std::vector<std::pair<std::uint32_t, std::int64_t>> integerFields;
    std::vector<std::pair<std::uint32_t, double>> doubleFields;

    // A mouse event of that type and button at a point.
    static SyntheticEvent mouse(const EventSourceRef& source, EventType type, Point location, MouseButton button);
    // A scroll-wheel event at a point; wheels beyond wheelCount are 0.
    static SyntheticEvent scrollWheel(const EventSourceRef& source, ScrollUnit units, std::uint32_t wheelCount,
                                      std::array<std::int32_t, 3> wheels, Point location);

    void setLocation(Point p) { location = p; }
    void setFlags(std::uint64_t f) { flags = f; }
    void setIntegerValueField(std::uint32_t field, std::int64_t value) { integerFields.emplace_back(field, value); }
    void setDoubleValueField(std::uint32_t field, double value) { doubleFields.emplace_back(field, value); }
    // The last value written to a field, if any.
    std::optional<std::int64_t> integerField(std::uint32_t field) const;
    std::optional<double> doubleField(std::uint32_t field) const;
};

// Whether a window takes the copy's input, as its backend last found when
// input was posted to it. refusal: why it cannot, none when it can.
enum class InputRefusal {
    // Its program shows no accessibility tree, which the route to that
    // window needs; a program that read the desktop's accessibility switch
    // only as it started takes input once it is started again.
    NoAccessibilityTree,
};
struct InputStatus {
    WindowID window = kNullWindowID;
    ProcessID pid = 0;
    std::optional<InputRefusal> refusal;
};

// What was told last of each window's input, so that only changes are told.
class InputStatusMemory {
public:
    // True, and remembered, when the status differs from what was told of
    // its window last; a window never told takes input.
    bool changed(const InputStatus& status);

private:
    std::unordered_map<WindowID, InputStatus> told_;
};

class EventPoster {
public:
    virtual ~EventPoster() = default;
    // None when no source can be made; events can then be made without one.
    virtual EventSourceRef createEventSource(EventSourceState state) = 0;
    // A mouse event at a point in window-server coordinates; none on failure.
    virtual std::optional<SyntheticEvent> createMouseEvent(const EventSourceRef& source, EventType type, Point location,
                                                           MouseButton button) = 0;
    // A scroll-wheel event at the pointer's position; none on failure.
    virtual std::optional<SyntheticEvent> createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                                 std::uint32_t wheelCount, std::int32_t wheel1,
                                                                 std::int32_t wheel2, std::int32_t wheel3) = 0;
    // Delivers the event to that process without activating it. Reports
    // nothing back.
    virtual void postToPid(ProcessID pid, const SyntheticEvent& event) = 0;

    // Told, on the main loop, when a window is found not to take the
    // input posted to it, and when it is found to take it again; a window
    // is told only when that changes. One handler; none drops the news.
    using InputStatusHandler = std::function<void(const InputStatus&)>;
    void setInputStatusHandler(InputStatusHandler handler) { inputStatusHandler_ = std::move(handler); }
    // For the backend and the composition that joins it, on the main thread.
    void reportInputStatus(const InputStatus& status) const {
        if (inputStatusHandler_) inputStatusHandler_(status);
    }

private:
    InputStatusHandler inputStatusHandler_;
};

}  // namespace loftwing
