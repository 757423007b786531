// The global shortcut's operations of the application delegate: restoring
// and storing it, publishing it, the key-down tap, and its display text.
#include "kestrin/L10n.h"
#include "kestrin/WhileAlive.h"
#include "kestrin/shortcut/KestrinHotkeyRegistry.h"
#include "kestrin/shortcut/KestrinKeyNotation.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/HotkeyTapCallback.h"
#include "loftwing/app/Preferences.h"
#include "platform/desktop/EventTap.h"

namespace loftwing {

namespace {
constexpr double kPermissionRetryInterval = 2.0;

// Makes the shortcut live for the tap's callback, and tells a tap that only
// receives the keys it asked for to ask for the new one.
void setLiveShortcut(HotkeyTapState& state, std::uint16_t keyCode, std::uint64_t modifiers) {
    state.shortcutKeyCode = keyCode;
    state.shortcutCGModifiers = modifiers & HotkeyTapState::modifierMask;
    if (state.eventTap) state.eventTap->watchedShortcutChanged();
}
}  // namespace

void AppDelegate::loadShortcut() {
    const std::int64_t key = rt_.defaults.integerForKey(PreferenceKey::shortcutKeyCode);
    const std::int64_t mods = rt_.defaults.integerForKey(PreferenceKey::shortcutModifiers);
    if (key == 0 && mods == 0) return;
    // The program only ever stores a 16-bit key code and a non-negative mask;
    // a value outside those (edited by hand) leaves the built-in shortcut.
    if (key < 0 || key > 0xFFFF || mods < 0) return;
    shortcutKeyCode_ = static_cast<std::uint16_t>(key);
    shortcutModifiers_ = static_cast<std::uint64_t>(mods);
}

void AppDelegate::saveShortcut() {
    rt_.defaults.setInteger(PreferenceKey::shortcutKeyCode, shortcutKeyCode_);
    rt_.defaults.setInteger(PreferenceKey::shortcutModifiers, static_cast<std::int64_t>(shortcutModifiers_));
    setLiveShortcut(rt_.hotkeyTap, shortcutKeyCode_, shortcutModifiers_);
    republishHotkey();
}

void AppDelegate::republishHotkey() {
    if (shortcutKeyCode_ == 0 && shortcutModifiers_ == 0) {
        KestrinHotkeyRegistry::publish(rt_.defaults, {});
        return;
    }
    KestrinHotkeyRegistry::publish(rt_.defaults,
                                   {KestrinHotkey{"Fissa o sblocca finestra", shortcutKeyCode_, shortcutModifiers_,
                                                  KestrinHotkey::ActiveContext::anywhere}});
}

void AppDelegate::registerHotkey() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    rt_.hotkeyTap.hotkeyAction = whileAlive(weak, &AppDelegate::togglePinFrontmostWindow);
    setLiveShortcut(rt_.hotkeyTap, shortcutKeyCode_, shortcutModifiers_);
    if (tryCreateEventTap()) return;

    wplog(rt_.log, "registerHotkey: waiting for Accessibility permission\u2026");
    // The tick stops its own timer, which is not necessarily the one held in
    // permissionTimer_ by then. A tick checks and logs before it looks for the
    // delegate (so it is no whileAlive call).
    auto ticking = std::make_shared<std::weak_ptr<Timer>>();
    permissionTimer_ =
        rt_.mainLoop.repeating(kPermissionRetryInterval, RunLoopMode::Default, [weak, ticking, &rt = rt_] {
            if (!rt.accessibility.isProcessTrusted()) return;
            wplog(rt.log, "registerHotkey: permission granted, retrying tap\u2026");
            auto self = weak.lock();
            if (!self || !self->tryCreateEventTap()) return;
            auto timer = ticking->lock();
            if (timer) timer->invalidate();
            if (self->permissionTimer_ == timer) self->permissionTimer_ = nullptr;
        });
    *ticking = permissionTimer_;
}

bool AppDelegate::tryCreateEventTap() {
    if (rt_.hotkeyTap.eventTap) return true;
    std::shared_ptr<EventTap> tap;
    if (rt_.eventTaps) {
        Runtime* rt = &rt_;
        tap = rt_.eventTaps->createKeyDownTap([rt](const TapEvent& e) { return hotkeyTapCallback(*rt, e); },
                                              [rt] { return rt->hotkeyTap.liveShortcut(); });
    }
    if (!tap) {
        wplog(rt_.log, [&] {
            return std::string("tryCreateEventTap: CGEvent.tapCreate failed (trusted=") +
                   (rt_.accessibility.isProcessTrusted() ? "true" : "false") + ")";
        });
        return false;
    }
    rt_.hotkeyTap.eventTap = tap;
    tap->setEnabled(true);
    wplog(rt_.log, [&] {
        return "tryCreateEventTap: SUCCESS \u2014 hotkey active for keyCode=" + std::to_string(shortcutKeyCode_);
    });
    return true;
}

std::string AppDelegate::shortcutDisplayString() const {
    if (shortcutKeyCode_ == 0 && shortcutModifiers_ == 0) return L10n::text("Non impostata");
    return KestrinKeyNotation::shortcut(rt_.system.keyNotation(), shortcutModifiers_, shortcutKeyCode_);
}

std::string AppDelegate::keyCodeToCharacter(std::uint16_t keyCode) {
    return KestrinKeyNotation::keyName(KeyNotation::Symbols, keyCode);
}

}  // namespace loftwing
