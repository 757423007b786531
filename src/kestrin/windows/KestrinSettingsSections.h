#pragma once

#include "platform/shell/Form.h"

#include <functional>
#include <vector>

namespace loftwing {

// An application's own part of the settings window: the sections placed at
// the top of the form. It lives as long as the window; what it shows may
// change on its own (a permission granted meanwhile), and it then calls
// needsRedraw, which the host sets.
class KestrinSettingsSections {
public:
    virtual ~KestrinSettingsSections() = default;
    virtual std::vector<FormSection> sections() = 0;

    std::function<void()> needsRedraw;
};

}  // namespace loftwing
