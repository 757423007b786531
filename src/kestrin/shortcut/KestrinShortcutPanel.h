#pragma once

#include <cstdint>
#include <set>

namespace loftwing {

// Key facts shared by the shortcut views of the kit.
class KestrinShortcutPanel {
public:
    // The virtual key codes of F1 to F20, which may be a shortcut without any
    // modifier. Built once, on first use.
    static const std::set<std::uint16_t>& functionKeyCodes();
};

}  // namespace loftwing
