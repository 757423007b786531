#pragma once

#include "platform/overlay/EventPoster.h"

#include <vector>

namespace loftwing {

class SimEventSource : public EventSource {
public:
    SimEventSource(EventSourceState s, int n) : state(s), serial(n) {}
    const EventSourceState state;
    const int serial;
};

// Records every posted event with its target process; event creation can be
// made to fail.
class SimEventPoster : public EventPoster {
public:
    EventSourceRef createEventSource(EventSourceState state) override;
    std::optional<SyntheticEvent> createMouseEvent(const EventSourceRef& source, EventType type, Point location,
                                                   MouseButton button) override;
    std::optional<SyntheticEvent> createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                         std::uint32_t wheelCount, std::int32_t wheel1,
                                                         std::int32_t wheel2, std::int32_t wheel3) override;
    void postToPid(ProcessID pid, const SyntheticEvent& event) override { posted.push_back({pid, event}); }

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
};

}  // namespace loftwing
