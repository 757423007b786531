#include "backends/linux/shell/TrayStatusItem.h"

#include "backends/linux/shell/QtMenuFill.h"
#include "backends/linux/shell/StatusIconEngine.h"

#include <QCursor>
#include <QPixmap>

namespace loftwing {

TrayStatusItem::TrayStatusItem() : tray_(std::make_unique<QSystemTrayIcon>()), qmenu_(std::make_unique<QMenu>()) {
    tray_->setContextMenu(qmenu_.get());  // the right button, and the D-Bus tray's menu
    QObject::connect(qmenu_.get(), &QMenu::aboutToShow, [this] { rebuild(); });
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // The left button opens the same menu, as a status item's click does;
        // a second click soon after the first counts as a double click.
        const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
        if (click && !qmenu_->isVisible()) qmenu_->popup(QCursor::pos());
    });
}

TrayStatusItem::~TrayStatusItem() {
    // The menu may be inside one of its own signals: let Qt delete it after.
    tray_->setContextMenu(nullptr);
    tray_->hide();
    qmenu_.release()->deleteLater();
}

void TrayStatusItem::setImage(const std::optional<StatusImage>& image) {
    if (image) {
        tray_->setIcon(QIcon(new StatusIconEngine(*image)));
    } else {
        // No image: an empty, transparent icon keeps the item's place.
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        tray_->setIcon(QIcon(blank));
    }
    if (!removed_ && !tray_->isVisible()) tray_->show();
}

void TrayStatusItem::setToolTip(const std::string& toolTip) { tray_->setToolTip(QString::fromStdString(toolTip)); }

void TrayStatusItem::setMenu(std::shared_ptr<Menu> menu) { model_ = std::move(menu); }

void TrayStatusItem::remove() {
    removed_ = true;
    qmenu_->close();
    tray_->hide();
}

QString TrayStatusItem::menuText(const std::string& title) { return QtMenuFill::menuText(title); }

void TrayStatusItem::rebuild() {
    qmenu_->clear();
    if (!model_) return;
    if (model_->needsUpdate) model_->needsUpdate(*model_);
    QtMenuFill::fill(*qmenu_, model_);
}

}  // namespace loftwing
