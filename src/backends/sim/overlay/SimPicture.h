#pragma once

#include "platform/desktop/WindowServer.h"
#include "platform/overlay/Layer.h"

#include <string>

namespace loftwing {

// A picture of the simulated desktop: a live frame's surface or a still
// picture of one window, told apart by kind and serial number.
class SimPicture : public LayerContents {
public:
    SimPicture(std::string k, WindowID w, int s) : kind(std::move(k)), windowID(w), serial(s) {}
    const std::string kind;  // "surface" or "still"
    const WindowID windowID;
    const int serial;
};

}  // namespace loftwing
