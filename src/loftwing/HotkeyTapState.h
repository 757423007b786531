#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace loftwing {

class EventTap;

// The process-wide values the shortcut's key tap reads: the tap itself, what
// the shortcut runs, and live copies of the shortcut.
struct HotkeyTapState {
    std::shared_ptr<EventTap> eventTap;  // never replaced once created
    std::function<void()> hotkeyAction;
    std::int64_t shortcutKeyCode = 35;
    std::uint64_t shortcutCGModifiers = 0x140000;  // Control + Command
};

}  // namespace loftwing
