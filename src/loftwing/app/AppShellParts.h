#pragma once

namespace loftwing {

// The windows that launch and the status menu open, provided by the
// backend's window toolkit: the application menu, the settings window and
// the About window.
class AppShellParts {
public:
    virtual ~AppShellParts() = default;
    virtual void installApplicationMenu() = 0;
    // Shows the settings window, made on first use and kept.
    virtual void showSettingsWindow() = 0;
    // Shows the About window, made on first use and kept.
    virtual void showAboutWindow() = 0;
};

}  // namespace loftwing
