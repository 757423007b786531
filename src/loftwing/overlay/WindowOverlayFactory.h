#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/overlay/Overlay.h"

namespace loftwing {

// Makes the floating copies of pinned windows.
class WindowOverlayFactory : public OverlayFactory {
public:
    // rt.capture and rt.panels must be set (std::invalid_argument otherwise).
    explicit WindowOverlayFactory(Runtime& rt);
    std::shared_ptr<Overlay> makeOverlay(WindowID windowID, ProcessID pid) override;

private:
    Runtime& rt_;
};

}  // namespace loftwing
