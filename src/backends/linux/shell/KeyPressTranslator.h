#pragma once

#include "platform/desktop/KeyMonitor.h"

#include <cstdint>

namespace loftwing {

// Turns a key press that reached one of our Qt windows into the core's key,
// from what the window system told Qt of it (QKeyEvent's native scan code
// and native modifiers). What those numbers mean, and so which key and
// modifiers they are, only the window-system backend knows: on X11 they are
// a key code and the X modifier state (X11KeyPressTranslator).
class KeyPressTranslator {
public:
    enum class Kind {
        Modifier,  // a modifier key alone, which is no key-down of its own
        Outside,   // a key outside the core's virtual key codes
        Key,       // a key of the table: press says which, with its flags
    };
    struct Translation {
        Kind kind = Kind::Outside;
        KeyPress press{};
    };

    virtual ~KeyPressTranslator() = default;
    virtual Translation translate(std::uint32_t nativeScanCode, std::uint32_t nativeModifiers) = 0;
};

}  // namespace loftwing
