#pragma once

#include "loftwing/overlay/Overlay.h"
#include "platform/shell/Menu.h"

#include <memory>

namespace loftwing {

// The menu of a floating copy itself, opened on the copy (Super + right
// click): what the copy shows, its opacity, click-through, kept proportions,
// and unpinning it. Its rows are built again from the copy each time it
// opens; a row chosen after the copy has gone does nothing.
class OverlayMenu {
public:
    static std::shared_ptr<Menu> make(std::weak_ptr<Overlay> copy);
    // The rows for the copy as it is now.
    static void fill(Menu& menu, const std::weak_ptr<Overlay>& copy);
};

}  // namespace loftwing
