#pragma once

#include "backends/linux/shell/KeyPressTranslator.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace loftwing {

// The key presses of our Qt windows on X11: Qt's native scan code is the X
// key code, which becomes the core's virtual key code through its unshifted
// keysym (the first of the key in the keyboard mapping, read as the key
// grab reads it; X11KeyCodeMap), and Qt's native modifiers are the X state,
// which becomes the flags. The mapping is read on Qt's own connection, the
// one the key events came on; without a connection every key is outside
// the table. Main thread only.
class X11KeyPressTranslator : public KeyPressTranslator {
public:
    explicit X11KeyPressTranslator(xcb_connection_t* qtConnection);
    ~X11KeyPressTranslator() override;
    X11KeyPressTranslator(const X11KeyPressTranslator&) = delete;
    X11KeyPressTranslator& operator=(const X11KeyPressTranslator&) = delete;

    Translation translate(std::uint32_t nativeScanCode, std::uint32_t nativeModifiers) override;

private:
    xcb_key_symbols_t* symbols_ = nullptr;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
