#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Form.h"

namespace loftwing {

// The settings section with the switch that shows or hides the menu-bar
// (tray) icon, and the hint that says how to bring a hidden icon back.
// The visibility itself is read and changed through the two functions.
class MenuBarVisibilitySettings {
public:
    struct Visibility {
        std::function<bool()> isVisible;
        std::function<void(bool)> setVisible;
    };

    // appName: the application's name in the hint ("l’app" when empty).
    // hidden: the system has no such switch; the section shows nothing.
    MenuBarVisibilitySettings(Visibility visibility, std::string appName, bool hidden);

    // None when the section shows nothing.
    std::optional<FormSection> section();
    bool showIcon() const { return showIcon_; }
    // The toggle's change (only real changes reach setVisible).
    void setShowIcon(bool show);

private:
    Visibility visibility_;
    std::string appName_;
    bool hidden_;
    bool showIcon_;
};

}  // namespace loftwing
