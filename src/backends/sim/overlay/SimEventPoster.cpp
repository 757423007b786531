#include "backends/sim/overlay/SimEventPoster.h"

#include <memory>

namespace loftwing {

EventSourceRef SimEventPoster::createEventSource(EventSourceState state) {
    ++sourcesCreated;
    if (failSourceCreation) return nullptr;
    return std::make_shared<SimEventSource>(state, sourcesCreated);
}

std::optional<SyntheticEvent> SimEventPoster::createMouseEvent(const EventSourceRef& source, EventType type,
                                                               Point location, MouseButton button) {
    if (failMouseCreation) return std::nullopt;
    return SyntheticEvent::mouse(source, type, location, button);
}

std::optional<SyntheticEvent> SimEventPoster::createScrollWheelEvent(const EventSourceRef& source, ScrollUnit units,
                                                                     std::uint32_t wheelCount, std::int32_t wheel1,
                                                                     std::int32_t wheel2, std::int32_t wheel3) {
    if (failScrollCreation) return std::nullopt;
    return SyntheticEvent::scrollWheel(source, units, wheelCount, {wheel1, wheel2, wheel3}, pointerLocation);
}

void SimEventPoster::postToPid(ProcessID pid, const SyntheticEvent& event) {
    posted.push_back({pid, event});
    const auto target = event.integerField(EventField::TargetWindowNumber);
    if (!target) return;
    const auto window = static_cast<WindowID>(*target);
    std::optional<InputRefusal> refusal;
    if (auto it = refusingInput.find(window); it != refusingInput.end()) refusal = it->second;
    const InputStatus status{window, pid, refusal};
    if (!told_.changed(status)) return;
    ++statusesTold;
    loop_.post([this, status] { reportInputStatus(status); });
}

}  // namespace loftwing
