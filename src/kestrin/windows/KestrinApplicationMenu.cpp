#include "kestrin/windows/KestrinApplicationMenu.h"

#include "kestrin/L10n.h"

namespace loftwing {

std::string KestrinApplicationMenu::applicationName(SystemInfo& system) {
    const std::string name = system.mainBundle().name;
    return name.empty() ? system.processName() : name;
}

KestrinApplicationMenu::Item KestrinApplicationMenu::quitItem(SystemInfo& system) {
    return {L10n::format("Esci da %@", {applicationName(system)}), "terminate:", 'q'};
}

std::vector<KestrinApplicationMenu::Menu> KestrinApplicationMenu::menus(SystemInfo& system) {
    return {Menu{"", {quitItem(system)}}, Menu{L10n::text("Modifica"),
                                               {{L10n::text("Annulla"), "undo:", 'z'},
                                                {L10n::text("Ripeti"), "redo:", 'Z'},
                                                {},
                                                {L10n::text("Taglia"), "cut:", 'x'},
                                                {L10n::text("Copia"), "copy:", 'c'},
                                                {L10n::text("Incolla"), "paste:", 'v'},
                                                {},
                                                {L10n::text("Seleziona tutto"), "selectAll:", 'a'}}}};
}

}  // namespace loftwing
