#pragma once

#include "platform/desktop/SystemInfo.h"

#include <string>
#include <vector>

namespace loftwing {

// The application's main menu: the application menu with its quit command
// and an edit menu with the standard text-editing commands. Each command
// goes to the focused control; its key is pressed with the platform's
// command modifier (Command; Control on Linux), an upper-case key with Shift too.
class KestrinApplicationMenu {
public:
    struct Item {
        std::string title;   // empty for a separator
        std::string action;  // "terminate:", "undo:", "redo:", "cut:", "copy:", "paste:", "selectAll:"
        char key = 0;
        bool isSeparator() const { return title.empty(); }
    };
    struct Menu {
        std::string title;  // the application menu has none
        std::vector<Item> items;
    };

    // The application's name: the package's, else the process's.
    static std::string applicationName(SystemInfo& system);
    static std::vector<Menu> menus(SystemInfo& system);
    // The quit command's item.
    static Item quitItem(SystemInfo& system);
};

}  // namespace loftwing
