#include "backends/x11/input/X11KeyPressTranslator.h"

#include "backends/x11/input/X11KeyCodeMap.h"

namespace loftwing {

namespace {
bool isModifierKeysym(xcb_keysym_t sym) {
    return (sym >= 0xffe1 && sym <= 0xffee) || (sym >= 0xfe01 && sym <= 0xfe0f) || sym == 0xff7e;
}
}  // namespace

X11KeyPressTranslator::X11KeyPressTranslator(xcb_connection_t* qtConnection) {
    if (qtConnection) symbols_ = xcb_key_symbols_alloc(qtConnection);
}

X11KeyPressTranslator::~X11KeyPressTranslator() {
    if (symbols_) xcb_key_symbols_free(symbols_);
}

KeyPressTranslator::Translation X11KeyPressTranslator::translate(std::uint32_t nativeScanCode,
                                                                 std::uint32_t nativeModifiers) {
    thread_.assertOnOwnThread();
    const auto keycode = static_cast<xcb_keycode_t>(nativeScanCode);
    const xcb_keysym_t sym = symbols_ ? xcb_key_symbols_get_keysym(symbols_, keycode, 0) : 0;
    if (isModifierKeysym(sym)) return {Kind::Modifier, {}};
    const std::optional<std::uint16_t> virtualCode = X11KeyCodeMap::virtualKeyCodeFor(sym);
    if (!virtualCode) return {Kind::Outside, {}};
    const auto state = static_cast<std::uint16_t>(nativeModifiers);
    return {Kind::Key, KeyPress{*virtualCode, X11KeyCodeMap::flagsFor(state)}};
}

}  // namespace loftwing
