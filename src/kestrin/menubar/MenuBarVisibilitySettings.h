#pragma once

#include "platform/base/Defaults.h"
#include "platform/base/NotificationCenter.h"
#include "platform/desktop/SystemInfo.h"
#include "platform/shell/Form.h"

#include <optional>
#include <string>

namespace loftwing {

// The settings section with the switch that hides the status item and the
// hint that tells how to bring it back. The switch starts from the stored
// flag when the section is built and follows only its own changes after.
// From system version 26 on the section shows nothing.
class MenuBarVisibilitySettings {
public:
    static constexpr const char* header = "Barra dei menu";
    static constexpr const char* toggleTitle = "Mostra l\u2019icona nella barra dei menu";

    MenuBarVisibilitySettings(Defaults& defaults, NotificationCenter& center, SystemInfo& system);
    bool isShown() const { return shown_; }
    // The section's rows, bound to this switch; none when the section shows nothing.
    std::optional<FormSection> section();
    bool showIcon() const { return showIcon_; }
    // The toggle was switched.
    void setShowIcon(bool show);
    // Shown only while the switch is off.
    bool showsHint() const { return !showIcon_; }
    std::string hint() const;

private:
    Defaults& defaults_;
    NotificationCenter& center_;
    BundleInfo bundle_;
    bool shown_;
    bool showIcon_;
};

}  // namespace loftwing
