#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace loftwing {

struct MenuItem;

// A key equivalent as the menu shows it: one character with the platform's
// default command modifier.
struct KeyEquivalent {
    std::string character;  // empty: none
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

class Menu;

// One row of a menu: a command, a disabled label, a separator, or a submenu.
struct MenuItem {
    using Action = std::function<void(const MenuItem&)>;

    std::string title;
    Action action;  // none: the row does nothing
    KeyEquivalent keyEquivalent;
    bool enabled = true;
    bool checked = false;
    bool isSeparator = false;
    // What the action needs to know (a window, a window number); empty when nothing.
    std::any representedObject;
    // Set: the row opens this menu of its own rows (its action is not used).
    std::shared_ptr<Menu> submenu;

    static MenuItem separator() {
        MenuItem item;
        item.isSeparator = true;
        return item;
    }
};

// A menu whose rows its owner builds again each time it is about to open:
// the platform calls `needsUpdate` just before showing it, then shows
// `items` as they are then.
class Menu {
public:
    std::vector<MenuItem> items;
    std::function<void(Menu&)> needsUpdate;

    void removeAllItems() { items.clear(); }
    void addItem(MenuItem item) { items.push_back(std::move(item)); }
    // Runs the row's action, as choosing it does. False when the row has none
    // or is disabled.
    bool perform(std::size_t index) const {
        if (index >= items.size()) return false;
        // A copy: the action may rebuild the menu it was chosen from.
        const MenuItem item = items[index];
        if (item.isSeparator || !item.enabled || !item.action) return false;
        item.action(item);
        return true;
    }
};

}  // namespace loftwing
