#pragma once

#include "loftwing/app/AppShellParts.h"
#include "loftwing/app/Runtime.h"
#include "loftwing/pins/ForeignWindow.h"
#include "loftwing/pins/PinnedWindowTracker.h"
#include "platform/shell/Menu.h"
#include "platform/shell/StatusBar.h"

#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// The application's presence in the status bar: the status item with its
// pin icon and tooltip, and its menu, built again from the tracker and the
// frontmost window each time it is about to open, with the menu's actions.
// Without a status bar in the runtime there is no item, and every step does
// nothing.
class StatusItemController {
public:
    static constexpr const char* autosaveName = "LoftwingStatusItem";
    static constexpr const char* appName = "Loftwing";
    static constexpr int maxToggleNameCharacters = 30;
    static constexpr double iconPointSize = 16;

    // lastForeignWindow is the delegate's, read each time the menu opens.
    StatusItemController(Runtime& rt, PinnedWindowTracker& tracker,
                         const std::optional<ForeignWindow>& lastForeignWindow, AppShellParts& shell);
    // Removes the item: the icon goes with its owner.
    ~StatusItemController();
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // Creates the item unless the icon is hidden.
    void createStatusItem();
    // Removes or creates the item to match the hidden flag.
    void applyStatusItemVisibility();
    // Symbol, tint and tooltip for the number of pinned windows.
    void updateIcon();
    // Builds the menu's rows again.
    void menuNeedsUpdate(Menu& menu);

    // The menu's actions.
    void openAbout();
    void openUpdatesPage();
    void toggleFrontmost(const MenuItem& sender);
    void unpinMenuItem(const MenuItem& sender);
    // A row of a copy that lets clicks through: it takes them again.
    void takeClicksAgain(const MenuItem& sender);
    void unpinAllAction();
    void openSettings();
    void quit();

    const std::shared_ptr<StatusItem>& statusItem() const { return statusItem_; }
    // https://<host>/loftwing-finestra-flottante-mac/, or empty when the host
    // does not make a valid URL.
    static std::string updatesURL(const std::string& host);

private:
    bool isVisible() const;
    MenuItem toggleItem();

    Runtime& rt_;
    PinnedWindowTracker& tracker_;
    const std::optional<ForeignWindow>& lastForeignWindow_;
    AppShellParts& shell_;
    std::shared_ptr<StatusItem> statusItem_;
    std::shared_ptr<Menu> menu_;
};

}  // namespace loftwing
