#pragma once

#include "platform/Defaults.h"
#include "platform/Form.h"

#include <functional>

namespace loftwing {

// The settings section with the switch for the pill drawn behind the
// menu-bar (tray) icon, stored under menuBarPillEnabled; the owner is told
// after each change so that it can rebuild the icon.
class MenuBarPillSettings {
public:
    static constexpr const char* enabledKey = "menuBarPillEnabled";

    // The switch starts from the stored value (absent: off).
    MenuBarPillSettings(Defaults& defaults, std::function<void()> onChanged);

    FormSection section();
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

private:
    Defaults& defaults_;
    std::function<void()> onChanged_;
    bool enabled_;
};

}  // namespace loftwing
