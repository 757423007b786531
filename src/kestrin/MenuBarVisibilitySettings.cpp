#include "kestrin/MenuBarVisibilitySettings.h"

#include "kestrin/L10n.h"

namespace loftwing {

MenuBarVisibilitySettings::MenuBarVisibilitySettings(Visibility visibility, std::string appName, bool hidden)
    : visibility_(std::move(visibility)), appName_(appName.empty() ? "l\u2019app" : std::move(appName)),
      hidden_(hidden), showIcon_(visibility_.isVisible ? visibility_.isVisible() : true) {}

void MenuBarVisibilitySettings::setShowIcon(bool show) {
    if (show == showIcon_) return;
    showIcon_ = show;
    if (visibility_.setVisible) visibility_.setVisible(show);
}

std::optional<FormSection> MenuBarVisibilitySettings::section() {
    if (hidden_) return std::nullopt;
    FormRow toggle;
    toggle.kind = FormRow::Kind::Toggle;
    toggle.text = L10n::text("Mostra l\u2019icona nella barra dei menu");
    toggle.isOn = [this] { return showIcon_; };
    toggle.setOn = [this](bool on) { setShowIcon(on); };
    FormRow hint;
    hint.kind = FormRow::Kind::Caption;
    const std::string before = L10n::text("Per ripristinare l\u2019icona, riapri ");
    const std::string after = L10n::text(" dalla cartella Applicazioni.");
    hint.text = before + appName_ + after;
    hint.isShown = [this] { return !showIcon_; };
    hint.joinsPrevious = true;
    return FormSection{L10n::text("Barra dei menu"), {toggle, hint}};
}

}  // namespace loftwing
