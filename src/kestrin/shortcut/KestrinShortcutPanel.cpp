#include "kestrin/shortcut/KestrinShortcutPanel.h"

namespace loftwing {

const std::set<std::uint16_t>& KestrinShortcutPanel::functionKeyCodes() {
    static const std::set<std::uint16_t> codes = {
        122, 120, 99,  118, 96,  97,  98, 100, 101, 109,  // F1 - F10
        103, 111, 105, 107, 113, 106, 64, 79,  80,  90,   // F11 - F20
    };
    return codes;
}

}  // namespace loftwing
