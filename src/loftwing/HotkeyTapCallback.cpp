#include "loftwing/HotkeyTapCallback.h"

namespace loftwing {

namespace {
constexpr std::uint64_t kModifierMask = 0x1E0000;  // Shift, Control, Option, Command
}

TapDisposition hotkeyTapCallback(Runtime& rt, const TapEvent& event) {
    auto& state = rt.hotkeyTap;
    if (event.type == TapEventType::TapDisabledByTimeout || event.type == TapEventType::TapDisabledByUserInput) {
        if (state.eventTap) state.eventTap->setEnabled(true);
        return TapDisposition::PassOn;
    }
    if (event.type != TapEventType::KeyDown) return TapDisposition::PassOn;
    if (state.shortcutKeyCode == 0 && (state.shortcutCGModifiers & kModifierMask) == 0) return TapDisposition::PassOn;
    if (event.keyCode == state.shortcutKeyCode &&
        (event.flags & kModifierMask) == (state.shortcutCGModifiers & kModifierMask)) {
        // The action reads the slot when it runs, not now.
        rt.mainLoop.post([&state] {
            if (state.hotkeyAction) state.hotkeyAction();
        });
        return TapDisposition::Swallow;
    }
    return TapDisposition::PassOn;
}

}  // namespace loftwing
