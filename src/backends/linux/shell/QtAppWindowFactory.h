#pragma once

#include "backends/linux/shell/ShellWindowDesktops.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/shell/AppWindow.h"

#include <memory>
#include <vector>

namespace loftwing {

// Makes the Qt windows; the title bar's height is the window manager's top
// frame extent as last seen on one of them. The window-system backend's
// desktops put a window shown again on the current desktop.
class QtAppWindowFactory : public AppWindowFactory {
public:
    QtAppWindowFactory(Screens& screens, Application& application, SystemInfo& system, ShellWindowDesktops& desktops)
        : screens_(screens), application_(application), system_(system), desktops_(desktops) {}
    std::shared_ptr<AppWindow> makeFormWindow(Form form) override;
    std::shared_ptr<AppWindow> makeAboutWindow(AboutContent content) override;
    double titleBarHeight() override { return titleBarHeight_; }
    Point mouseLocation() override;

    // Reads every window's rows again (after a key press went to a monitor).
    void refreshAll();

    Screens& screens() { return screens_; }
    Application& application() { return application_; }
    SystemInfo& system() { return system_; }
    ShellWindowDesktops& desktops() { return desktops_; }
    void sawTitleBar(int height) { titleBarHeight_ = height; }

private:
    Screens& screens_;
    Application& application_;
    SystemInfo& system_;
    ShellWindowDesktops& desktops_;
    double titleBarHeight_ = 24;  // until a window has been framed
    std::vector<std::weak_ptr<AppWindow>> made_;
};

}  // namespace loftwing
