#include "loftwing/app/HotkeyTapCallback.h"

namespace loftwing {

TapDisposition hotkeyTapCallback(Runtime& rt, const TapEvent& event) {
    auto& state = rt.hotkeyTap;
    if (event.type == TapEventType::TapDisabledByTimeout || event.type == TapEventType::TapDisabledByUserInput) {
        if (state.eventTap) state.eventTap->setEnabled(true);
        return TapDisposition::PassOn;
    }
    if (event.type != TapEventType::KeyDown) return TapDisposition::PassOn;
    constexpr std::uint64_t mask = HotkeyTapState::modifierMask;
    if (state.shortcutKeyCode == 0 && (state.shortcutCGModifiers & mask) == 0) return TapDisposition::PassOn;
    if (event.keyCode == state.shortcutKeyCode && (event.flags & mask) == (state.shortcutCGModifiers & mask)) {
        // The action is read from its slot when the job runs, not now; the pin
        // command runs after the callback has returned.
        rt.mainLoop.post([&state] {
            if (state.hotkeyAction) state.hotkeyAction();
        });
        return TapDisposition::Swallow;
    }
    return TapDisposition::PassOn;
}

}  // namespace loftwing
