#pragma once

#include "platform/shell/StatusBar.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

namespace loftwing {

// A status item as a tray icon: a StatusNotifierItem over D-Bus where a
// watcher runs, an XEmbed tray icon otherwise (Qt chooses). Its QMenu is
// built from the menu model each time it is about to open; a click with the
// left or the right button opens it. The icon is shown once it has its
// first image, and hidden for good by remove().
class TrayStatusItem : public StatusItem {
public:
    TrayStatusItem();
    ~TrayStatusItem() override;

    void setImage(const std::optional<StatusImage>& image) override;
    // A tray icon has no title beside it.
    void setTitle(const std::string&) override {}
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override;
    void remove();

    // For tests and the tray's size: the real widgets.
    QSystemTrayIcon& trayIcon() { return *tray_; }
    QMenu& menu() { return *qmenu_; }

    // The text a menu row shows: '&' kept as itself, tabs as spaces.
    static QString menuText(const std::string& title);

private:
    void rebuild();

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> qmenu_;
    std::shared_ptr<Menu> model_;
    bool removed_ = false;
};

}  // namespace loftwing
