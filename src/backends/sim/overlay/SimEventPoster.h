#pragma once

#include "platform/base/MainLoop.h"
#include "platform/overlay/EventPoster.h"

#include <map>
#include <vector>

namespace loftwing {

class SimEventSource : public EventSource {
public:
    SimEventSource(EventSourceState s, int n) : state(s), serial(n) {}
    const EventSourceState state;
    const int serial;
};

// Records every posted event with its target process; event creation can be
// made to fail. A window can be made to refuse input (refusingInput), as a
// real desktop's window whose program shows no accessibility tree: an event
// posted to it is recorded all the same, and its status is told on the loop
// when it differs from what was told of the window last (a window never
// told takes input), as the real posters tell it.
class SimEventPoster : public EventPoster {
public:
    explicit SimEventPoster(MainLoop& loop) : loop_(loop) {}

    EventSourceRef createEventSource(EventSourceState state) override;
    std::optional<SyntheticEvent> createMouseEvent(const EventSourceRef& source, EventType type, Point location,
                                                   MouseButton button) override;
    std::optional<SyntheticEvent> createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                         std::uint32_t wheelCount, std::int32_t wheel1,
                                                         std::int32_t wheel2, std::int32_t wheel3) override;
    void postToPid(ProcessID pid, const SyntheticEvent& event) override;

    bool failSourceCreation = false;
    bool failMouseCreation = false;
    bool failScrollCreation = false;
    Point pointerLocation;  // where a new scroll event is placed
    int sourcesCreated = 0;
    struct Posted {
        ProcessID pid;
        SyntheticEvent event;
    };
    std::vector<Posted> posted;
    // The windows that refuse input, and why.
    std::map<WindowID, InputRefusal> refusingInput;
    // How many statuses were told.
    int statusesTold = 0;

private:
    MainLoop& loop_;
    InputStatusMemory told_;
};

}  // namespace loftwing
