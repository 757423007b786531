#include "kestrin/MenuBarVisibilitySettings.h"

#include "kestrin/KestrinStatusItemVisibility.h"

namespace loftwing {

MenuBarVisibilitySettings::MenuBarVisibilitySettings(Defaults& defaults, NotificationCenter& center,
                                                     SystemInfo& system)
    : defaults_(defaults), center_(center), bundle_(system.mainBundle()),
      shown_(!system.isOperatingSystemAtLeast(26)),
      showIcon_(KestrinStatusItemVisibility::isVisible(defaults, bundle_.identifier)) {}

void MenuBarVisibilitySettings::setShowIcon(bool show) {
    if (show == showIcon_) return;
    showIcon_ = show;
    KestrinStatusItemVisibility::setVisible(defaults_, center_, bundle_.identifier, show);
}

std::string MenuBarVisibilitySettings::hint() const {
    const std::string appName = bundle_.name.empty() ? "l\u2019app" : bundle_.name;
    return "Per ripristinare l\u2019icona, riapri " + appName + " dalla cartella Applicazioni.";
}

}  // namespace loftwing
