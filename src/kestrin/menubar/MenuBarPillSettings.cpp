#include "kestrin/menubar/MenuBarPillSettings.h"

#include "kestrin/L10n.h"
#include "kestrin/menubar/KestrinMenuBarPill.h"

namespace loftwing {

MenuBarPillSettings::MenuBarPillSettings(Defaults& defaults, std::function<void()> onChanged)
    : defaults_(defaults),
      onChanged_(std::move(onChanged)),
      enabled_(defaults.boolForKey(KestrinMenuBarPill::pillEnabledKey)) {}

void MenuBarPillSettings::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    defaults_.setBool(KestrinMenuBarPill::pillEnabledKey, enabled);
    if (onChanged_) onChanged_();
}

FormSection MenuBarPillSettings::section() {
    FormRow toggle;
    toggle.kind = FormRow::Kind::Toggle;
    toggle.text = L10n::text(toggleTitle);
    toggle.isOn = [this] { return enabled_; };
    toggle.setOn = [this](bool on) { setEnabled(on); };
    return FormSection{L10n::text(header), {toggle}};
}

}  // namespace loftwing
