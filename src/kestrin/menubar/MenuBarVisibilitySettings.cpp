#include "kestrin/menubar/MenuBarVisibilitySettings.h"

#include "kestrin/L10n.h"
#include "kestrin/menubar/KestrinStatusItemVisibility.h"

namespace loftwing {

MenuBarVisibilitySettings::MenuBarVisibilitySettings(Defaults& defaults, NotificationCenter& center, SystemInfo& system)
    : defaults_(defaults),
      center_(center),
      bundle_(system.mainBundle()),
      shown_(!system.isOperatingSystemAtLeast(26)),
      showIcon_(KestrinStatusItemVisibility::isVisible(defaults, bundle_.identifier)) {}

void MenuBarVisibilitySettings::setShowIcon(bool show) {
    if (show == showIcon_) return;
    showIcon_ = show;
    KestrinStatusItemVisibility::setVisible(defaults_, center_, bundle_.identifier, show);
}

std::string MenuBarVisibilitySettings::hint() const {
    const std::string appName = bundle_.name.empty() ? "l\u2019app" : bundle_.name;
    return L10n::text("Per ripristinare l\u2019icona, riapri ") + appName + L10n::text(" dalla cartella Applicazioni.");
}

std::optional<FormSection> MenuBarVisibilitySettings::section() {
    if (!shown_) return std::nullopt;
    FormRow toggle;
    toggle.kind = FormRow::Kind::Toggle;
    toggle.text = L10n::text(toggleTitle);
    toggle.isOn = [this] { return showIcon_; };
    toggle.setOn = [this](bool on) { setShowIcon(on); };
    FormRow caption;
    caption.kind = FormRow::Kind::Caption;
    caption.text = hint();
    caption.isShown = [this] { return showsHint(); };
    caption.joinsPrevious = true;
    return FormSection{L10n::text(header), {toggle, caption}};
}

}  // namespace loftwing
