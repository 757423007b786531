#pragma once

#include <cstdint>
#include <optional>

namespace loftwing {

// The shortcut's keys as KDE's global shortcuts name them: a Qt key code
// with Qt's modifier bits (the "ai" key lists of KGlobalAccel), from the
// core's virtual key code and modifier flags. The same keys as the X11
// backend's table: letters, digits, punctuation, Return, Tab, space,
// Backspace, Escape, F1-F20 and the four arrows; Option is Alt and Command
// is Meta (Super).
namespace KdeKeyMap {

// The Qt key with its modifiers; none for a key outside the table.
std::optional<int> qtKeyFor(std::int64_t virtualKeyCode, std::uint64_t modifiers);
// Back: the virtual key code and the modifier flags of a Qt key with its
// modifiers; none for a key outside the table.
struct Shortcut {
    std::int64_t keyCode = 0;
    std::uint64_t modifiers = 0;
};
std::optional<Shortcut> shortcutFor(int qtKeyWithModifiers);

}  // namespace KdeKeyMap
}  // namespace loftwing
