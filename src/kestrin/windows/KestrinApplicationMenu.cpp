#include "kestrin/windows/KestrinApplicationMenu.h"

namespace loftwing {

std::string KestrinApplicationMenu::applicationName(SystemInfo& system) {
    const std::string name = system.mainBundle().name;
    return name.empty() ? system.processName() : name;
}

KestrinApplicationMenu::Item KestrinApplicationMenu::quitItem(SystemInfo& system) {
    return {"Esci da " + applicationName(system), "terminate:", 'q'};
}

std::vector<KestrinApplicationMenu::Menu> KestrinApplicationMenu::menus(SystemInfo& system) {
    return {Menu{"", {quitItem(system)}}, Menu{"Modifica",
                                               {{"Annulla", "undo:", 'z'},
                                                {"Ripeti", "redo:", 'Z'},
                                                {},
                                                {"Taglia", "cut:", 'x'},
                                                {"Copia", "copy:", 'c'},
                                                {"Incolla", "paste:", 'v'},
                                                {},
                                                {"Seleziona tutto", "selectAll:", 'a'}}}};
}

}  // namespace loftwing
