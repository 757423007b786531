#pragma once

#include "loftwing/app/AppShellParts.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/app/Runtime.h"
#include "loftwing/app/StatusItemController.h"
#include "loftwing/overlay/Overlay.h"
#include "loftwing/pins/ForeignWindow.h"
#include "loftwing/pins/PinMemory.h"
#include "loftwing/pins/PinnedWindowTracker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// The application delegate: owns the tracker, runs launch and shutdown,
// remembers the last foreign window, carries the pin command and the
// shortcut's operations.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    // Constructing the delegate constructs the tracker, whose timers and
    // observers start at once.
    static std::shared_ptr<AppDelegate> create(Runtime& rt, OverlayFactory& overlays, AppShellParts& shell);
    ~AppDelegate() = default;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Opening the running application again brings a hidden menu-bar icon back.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // What a pin command did, and to which window (its title, or its owner's
    // name without one).
    struct PinChange {
        enum class Kind { Pinned, Unpinned, NoWindow };
        Kind kind = Kind::NoWindow;
        std::string label;
    };
    // Pins or unpins the frontmost window of another application, as the
    // shortcut does: the window in front is unpinned when pinned; otherwise,
    // while exactly one window is pinned, that one is unpinned, even when
    // another is in front; otherwise the window in front is pinned.
    PinChange togglePinFrontmostWindow();
    // Pins the frontmost window of another application, whatever else is
    // pinned (Pinned also when it was pinned already).
    PinChange pinFrontmostWindow();
    // Unpins the frontmost window of another application; NoWindow when none
    // is in front or it is not pinned.
    PinChange unpinFrontmostWindow();

    // The global shortcut.
    void loadShortcut();
    void saveShortcut();
    void republishHotkey();
    void registerHotkey();
    bool tryCreateEventTap();
    // The shortcut in the desktop's key notation, or "Non impostata".
    std::string shortcutDisplayString() const;
    // The key's name in the symbol notation.
    static std::string keyCodeToCharacter(std::uint16_t keyCode);

    // Removes the legacy pill colour key once.
    void migrateLegacyPillColorKey();

    // The status item and its menu.
    void createStatusItem() { statusMenu_->createStatusItem(); }
    void applyStatusItemVisibility() { statusMenu_->applyStatusItemVisibility(); }
    void updateIcon() { statusMenu_->updateIcon(); }
    StatusItemController& statusMenu() { return *statusMenu_; }

    Runtime& runtime() { return rt_; }
    PinnedWindowTracker& tracker() { return *tracker_; }
    // The pins that survive a restart.
    PinMemory& pinMemory() { return *pinMemory_; }

    // The frontmost window of another application, remembered shortly after
    // each activation of another application.
    const std::optional<ForeignWindow>& lastForeignWindow() const { return lastForeignWindow_; }
    // The shortcut (a key code and a modifier mask; both 0 is none). Set by
    // the shortcut row; saveShortcut stores and applies it.
    std::uint16_t shortcutKeyCode() const { return shortcutKeyCode_; }
    std::uint64_t shortcutModifiers() const { return shortcutModifiers_; }
    void setShortcutKeyCode(std::uint16_t keyCode) { shortcutKeyCode_ = keyCode; }
    void setShortcutModifiers(std::uint64_t modifiers) { shortcutModifiers_ = modifiers; }
    // Retries the key tap until the Accessibility permission is granted; none otherwise.
    const std::shared_ptr<Timer>& permissionTimer() const { return permissionTimer_; }

    static constexpr double rememberForeignWindowDelay = 0.1;

private:
    AppDelegate(Runtime& rt, OverlayFactory& overlays, AppShellParts& shell);
    void promptForAccessibilityOnce(bool trusted);
    void observeActivations();

    Runtime& rt_;
    AppShellParts& shell_;
    std::shared_ptr<PinnedWindowTracker> tracker_;
    std::shared_ptr<PinMemory> pinMemory_;
    std::optional<ForeignWindow> lastForeignWindow_;
    std::uint16_t shortcutKeyCode_ = Preferences::defaultShortcutKeyCode;
    std::uint64_t shortcutModifiers_ = Preferences::defaultShortcutModifiers;
    std::shared_ptr<Timer> permissionTimer_;
    // The observers live as long as the delegate.
    NotificationCenter::Token statusItemVisibilityObserver_;
    NotificationCenter::Token screenParametersObserver_;
    NotificationCenter::Token focusObserver_;
    // Last: the item goes first, before the tracker and the remembered window it reads.
    std::unique_ptr<StatusItemController> statusMenu_;
};

}  // namespace loftwing
