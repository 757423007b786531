#include "backends/sim/SimEventPoster.h"

#include <memory>

namespace loftwing {

EventSourceRef SimEventPoster::createEventSource(EventSourceState state) {
    ++sourcesCreated;
    if (failSourceCreation) return nullptr;
    return std::make_shared<SimEventSource>(state, sourcesCreated);
}

std::optional<SyntheticEvent> SimEventPoster::createMouseEvent(const EventSourceRef& source, std::uint32_t type,
                                                               Point location, MouseButton button) {
    if (failMouseCreation) return std::nullopt;
    SyntheticEvent e;
    e.kind = SyntheticEvent::Kind::Mouse;
    e.type = type;
    e.source = source;
    e.location = location;
    e.button = button;
    return e;
}

std::optional<SyntheticEvent> SimEventPoster::createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                                     std::uint32_t wheelCount, std::int32_t wheel1,
                                                                     std::int32_t wheel2, std::int32_t wheel3) {
    if (failScrollCreation) return std::nullopt;
    SyntheticEvent e;
    e.kind = SyntheticEvent::Kind::ScrollWheel;
    e.type = PostedEventType::ScrollWheel;
    e.source = source;
    e.location = pointerLocation;
    e.units = units;
    e.wheelCount = wheelCount;
    e.wheels = {wheel1, wheel2, wheel3};
    return e;
}

}  // namespace loftwing
