#include "kestrin/MenuBarPillSettings.h"

#include "kestrin/L10n.h"

namespace loftwing {

MenuBarPillSettings::MenuBarPillSettings(Defaults& defaults, std::function<void()> onChanged)
    : defaults_(defaults), onChanged_(std::move(onChanged)), enabled_(defaults.boolForKey(enabledKey)) {}

void MenuBarPillSettings::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    defaults_.setBool(enabledKey, on);
    if (onChanged_) onChanged_();
}

FormSection MenuBarPillSettings::section() {
    FormRow toggle;
    toggle.kind = FormRow::Kind::Toggle;
    toggle.text = L10n::text("Mostra lo sfondo dell\u2019icona");
    toggle.isOn = [this] { return enabled_; };
    toggle.setOn = [this](bool on) { setEnabled(on); };
    return FormSection{L10n::text("Icona della barra dei menu"), {toggle}};
}

}  // namespace loftwing
