#pragma once

namespace loftwing {

// The parts of launch and re-open that the menu-bar and menu subsystems
// provide: the application menu, the status item and its visibility.
class AppShellParts {
public:
    virtual ~AppShellParts() = default;
    virtual void installApplicationMenu() = 0;
    virtual void createStatusItem() = 0;
    virtual void applyStatusItemVisibility() = 0;
    virtual void updateIcon() = 0;
    // Shows (or hides) the menu-bar icon persistently.
    virtual void setStatusItemVisible(bool visible) = 0;
    // The settings and About windows, opened by the tray menu's commands.
    virtual void showSettingsWindow() = 0;
    virtual void showAboutWindow() = 0;
};

}  // namespace loftwing
