#include "backends/sim/SimEventTapService.h"

namespace loftwing {

std::shared_ptr<EventTap> SimEventTapService::createKeyDownTap(Callback callback, WatchedShortcut watched) {
    ++createAttempts;
    if (!permitted) return nullptr;
    auto tap = std::make_shared<Tap>(std::move(callback), std::move(watched));
    taps.push_back(tap);
    return tap;
}

bool SimEventTapService::press(std::int64_t keyCode, std::uint64_t flags) {
    for (auto& t : taps)
        if (t->enabled && t->callback(TapEvent{TapEventType::KeyDown, keyCode, flags}) == TapDisposition::Swallow)
            return false;
    return true;
}

void SimEventTapService::disableBySystem(std::uint32_t reason) {
    for (auto& t : taps) {
        t->enabled = false;
        t->callback(TapEvent{reason, 0, 0});
    }
}

}  // namespace loftwing
