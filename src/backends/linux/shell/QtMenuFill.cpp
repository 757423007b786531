#include "backends/linux/shell/QtMenuFill.h"

#include "kestrin/shortcut/KestrinKeyNotation.h"

#include <QKeySequence>

namespace loftwing {

QString QtMenuFill::menuText(const std::string& title) {
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

void QtMenuFill::fill(QMenu& qmenu, const std::shared_ptr<Menu>& menu) {
    qmenu.clear();
    if (!menu) return;
    std::weak_ptr<Menu> weak = menu;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        if (item.isSeparator) {
            qmenu.addSeparator();
            continue;
        }
        if (item.submenu) {
            // Owned by the menu above it, which clear() deletes with it.
            QMenu* sub = qmenu.addMenu(menuText(item.title));
            sub->setEnabled(item.enabled);
            fill(*sub, item.submenu);
            continue;
        }
        QAction* action = qmenu.addAction(menuText(item.title));
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item.keyEquivalent.character.empty()) {
            // In the Linux notation (Ctrl+Q), which is also the portable text Qt reads.
            action->setShortcut(QKeySequence(QString::fromStdString(
                KestrinKeyNotation::keyEquivalent(KeyNotation::Names, item.keyEquivalent.character))));
            action->setShortcutVisibleInContextMenu(true);
        }
        QObject::connect(action, &QAction::triggered, [weak, i] {
            if (auto m = weak.lock()) m->perform(i);
        });
    }
}

}  // namespace loftwing
