#pragma once

#include "loftwing/app/Preferences.h"
#include "platform/desktop/EventTap.h"
#include "platform/overlay/InputEvent.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace loftwing {

// The process-wide values the shortcut's key tap reads: the tap itself, what
// the shortcut runs, and live copies of the shortcut.
struct HotkeyTapState {
    // Shift, Control, Option and Command: the only modifiers the shortcut counts.
    static constexpr std::uint64_t modifierMask = ModifierFlag::ShiftControlOptionCommand;

    std::shared_ptr<EventTap> eventTap;  // never replaced once created
    std::function<void()> hotkeyAction;
    std::int64_t shortcutKeyCode = Preferences::defaultShortcutKeyCode;
    std::uint64_t shortcutCGModifiers = Preferences::defaultShortcutModifiers;

    // The shortcut the tap's callback matches right now.
    TapShortcut liveShortcut() const { return {shortcutKeyCode, shortcutCGModifiers & modifierMask}; }
};

}  // namespace loftwing
