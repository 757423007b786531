#pragma once

#include "platform/shell/Menu.h"

#include <QMenu>
#include <QString>

#include <memory>

namespace loftwing {

// A menu's rows as Qt's: each row an action (enabled, checked, its key
// equivalent in the Linux notation), a separator, or a submenu of its own
// rows; choosing an action performs its row on the menu, while the menu lives.
class QtMenuFill {
public:
    // Replaces the QMenu's rows with the menu's rows as they are now (its
    // needsUpdate is not called here).
    static void fill(QMenu& qmenu, const std::shared_ptr<Menu>& menu);
    // The text a menu row shows: '&' kept as itself, tabs as spaces.
    static QString menuText(const std::string& title);
};

}  // namespace loftwing
