#include "platform/overlay/EventPoster.h"

namespace loftwing {

SyntheticEvent SyntheticEvent::mouse(const EventSourceRef& source, EventType type, Point location, MouseButton button) {
    SyntheticEvent e;
    e.kind = Kind::Mouse;
    e.type = type;
    e.source = source;
    e.location = location;
    e.button = button;
    return e;
}

SyntheticEvent SyntheticEvent::scrollWheel(const EventSourceRef& source, ScrollUnit units, std::uint32_t wheelCount,
                                           std::array<std::int32_t, 3> wheels, Point location) {
    SyntheticEvent e;
    e.kind = Kind::ScrollWheel;
    e.type = EventType::ScrollWheel;
    e.source = source;
    e.location = location;
    e.units = units;
    e.wheelCount = wheelCount;
    for (std::uint32_t i = 0; i < 3; ++i) e.wheels[i] = i < wheelCount ? wheels[i] : 0;
    return e;
}

std::optional<std::int64_t> SyntheticEvent::integerField(std::uint32_t field) const {
    for (auto it = integerFields.rbegin(); it != integerFields.rend(); ++it)
        if (it->first == field) return it->second;
    return std::nullopt;
}

std::optional<double> SyntheticEvent::doubleField(std::uint32_t field) const {
    for (auto it = doubleFields.rbegin(); it != doubleFields.rend(); ++it)
        if (it->first == field) return it->second;
    return std::nullopt;
}

bool InputStatusMemory::changed(const InputStatus& status) {
    auto it = told_.find(status.window);
    const bool same = it != told_.end() ? it->second.pid == status.pid && it->second.refusal == status.refusal
                                        : !status.refusal;
    if (same) return false;
    told_.insert_or_assign(status.window, status);
    return true;
}

}  // namespace loftwing
