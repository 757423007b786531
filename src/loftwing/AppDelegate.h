#pragma once

#include "loftwing/AppShellParts.h"
#include "loftwing/ForeignWindow.h"
#include "loftwing/Overlay.h"
#include "loftwing/PinnedWindowTracker.h"
#include "loftwing/Runtime.h"
#include "loftwing/StatusItemController.h"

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

    // Pins or unpins the frontmost window of another application.
    void togglePinFrontmostWindow();

    // The global shortcut.
    void loadShortcut();
    void saveShortcut();
    void republishHotkey();
    void registerHotkey();
    bool tryCreateEventTap();
    std::string shortcutDisplayString() const;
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

    std::optional<ForeignWindow> lastForeignWindow;
    std::optional<NotificationCenter::Token> focusObserver;
    std::uint16_t shortcutKeyCode = 35;
    std::uint64_t shortcutModifiers = 0x140000;  // Control + Command
    std::shared_ptr<Timer> permissionTimer;

    static constexpr double rememberForeignWindowDelay = 0.1;

private:
    AppDelegate(Runtime& rt, OverlayFactory& overlays, AppShellParts& shell);
    void promptForAccessibilityOnce(bool trusted);
    void observeActivations();

    Runtime& rt_;
    AppShellParts& shell_;
    std::shared_ptr<PinnedWindowTracker> tracker_;
    // After the tracker: the item goes first.
    std::unique_ptr<StatusItemController> statusMenu_;
};

}  // namespace loftwing
