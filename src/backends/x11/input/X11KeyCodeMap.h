#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace loftwing {

// The virtual key codes of the shortcut (positions of the ANSI layout, the
// numbering the core uses) and the X keysyms of the same keys: letters and
// digits as their unshifted symbols, punctuation, Return, Tab, space,
// BackSpace (the key left of the backspace position), Escape, F1-F20 and the
// four arrows. The keysym is what the server's keyboard mapping turns into
// key codes, so the shortcut follows the key's name in the active X layout.
class X11KeyCodeMap {
public:
    using Keysym = std::uint32_t;

    // The keysym for a virtual key code; none for a code outside the table.
    static std::optional<Keysym> keysymFor(std::uint16_t virtualKeyCode);
    // The virtual key code for a keysym; none for a keysym outside the table.
    static std::optional<std::uint16_t> virtualKeyCodeFor(Keysym keysym);
    // Every pair, in the table's order.
    static const std::vector<std::pair<std::uint16_t, Keysym>>& entries();

    // The X modifier state for the shortcut's modifier bits: Shift, Control,
    // Option as Alt (Mod1), Command as Super (Mod4).
    static std::uint16_t xModifiersFor(std::uint64_t modifiers);
    // The event flags for an X key event's state: the same four, and Caps
    // Lock (0x10000) when Lock is on. Other X modifiers have no flag.
    static std::uint64_t flagsFor(std::uint16_t xState);
};

}  // namespace loftwing
