#pragma once

#include "loftwing/Overlay.h"

#include <memory>

namespace loftwing {

// PLACEHOLDER, to be replaced by the real floating copy (WindowOverlay) when
// it lands: these overlays show nothing and capture nothing. They let the
// program pin and unpin real windows (the tracker, the pin command and the
// log work) before the copy exists. They are not the copy.
class PlaceholderOverlay : public Overlay {
public:
    void bringToFront() override {}
    void sendBehind() override {}
    void hideOverlay() override {}
    void applyCaptureRate() override {}
};

class PlaceholderOverlayFactory : public OverlayFactory {
public:
    std::shared_ptr<Overlay> makeOverlay(WindowID, ProcessID) override { return std::make_shared<PlaceholderOverlay>(); }
};

}  // namespace loftwing
