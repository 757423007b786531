#include "loftwing/overlay/WindowOverlayFactory.h"

#include "loftwing/overlay/WindowOverlay.h"

#include <stdexcept>

namespace loftwing {

WindowOverlayFactory::WindowOverlayFactory(Runtime& rt) : rt_(rt) {
    if (!rt.capture || !rt.panels) throw std::invalid_argument("the floating copy needs capture and panels");
}

std::shared_ptr<Overlay> WindowOverlayFactory::makeOverlay(WindowID windowID, ProcessID pid) {
    return WindowOverlay::create(rt_, windowID, pid);
}

}  // namespace loftwing
