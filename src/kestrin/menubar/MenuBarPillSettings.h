#pragma once

#include "platform/base/Defaults.h"
#include "platform/shell/Form.h"

#include <functional>
#include <string>

namespace loftwing {

// The settings section with the switch for the icon's pill. The switch starts
// from the stored choice when the section is built; each change made with it
// is stored and tells the owner to rebuild the icon.
class MenuBarPillSettings {
public:
    static constexpr const char* header = "Icona della barra dei menu";
    static constexpr const char* toggleTitle = "Mostra lo sfondo dell\u2019icona";

    MenuBarPillSettings(Defaults& defaults, std::function<void()> onChanged = {});
    // The section's rows, bound to this switch.
    FormSection section();
    bool enabled() const { return enabled_; }
    // The toggle was switched.
    void setEnabled(bool enabled);

private:
    Defaults& defaults_;
    std::function<void()> onChanged_;
    bool enabled_;
};

}  // namespace loftwing
