#include "kestrin/MenuBarPillSettings.h"

#include "kestrin/KestrinMenuBarPill.h"

namespace loftwing {

MenuBarPillSettings::MenuBarPillSettings(Defaults& defaults, std::function<void()> onChanged)
    : defaults_(defaults), onChanged_(std::move(onChanged)),
      enabled_(defaults.boolForKey(KestrinMenuBarPill::pillEnabledKey)) {}

void MenuBarPillSettings::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    defaults_.setBool(KestrinMenuBarPill::pillEnabledKey, enabled);
    if (onChanged_) onChanged_();
}

}  // namespace loftwing
