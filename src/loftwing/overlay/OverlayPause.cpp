#include "loftwing/overlay/OverlayPause.h"

#include "platform/desktop/WindowServer.h"

namespace loftwing {

OverlayPause::Reason OverlayPause::reasonFor(const WindowListEntry& entry) {
    if (!entry.isOnscreen.value_or(true)) {
        if (!entry.offscreenCause) return Reason::NotOnScreen;
        const std::string& cause = *entry.offscreenCause;
        if (cause == WindowOffscreenCause::Minimised) return Reason::Minimised;
        if (cause == WindowOffscreenCause::OnAnotherDesktop) return Reason::OnAnotherDesktop;
        if (cause == WindowOffscreenCause::Unmapped) return Reason::Unmapped;
        return Reason::NotOnScreen;
    }
    if (!entry.isResponding.value_or(true)) return Reason::NotResponding;
    return Reason::None;
}

const char* OverlayPause::describe(Reason reason) {
    switch (reason) {
    case Reason::Minimised: return "the window is not on screen (minimised)";
    case Reason::OnAnotherDesktop: return "the window is not on screen (on another desktop)";
    case Reason::Unmapped: return "the window is not on screen (unmapped)";
    case Reason::NotOnScreen: return "the window is not on screen";
    case Reason::NotResponding: return "its program does not answer";
    case Reason::RegionOutside: return "the part of the window shown is outside it";
    case Reason::None: break;
    }
    return "live";
}

bool OverlayPause::update(Reason reason) {
    if (reason == reason_) return false;
    reason_ = reason;
    return true;
}

bool OverlayPause::frameArrived() {
    // Frames of a window that is not on screen do not make it visible; a
    // program that paints answers again.
    if (reason_ != Reason::NotResponding) return false;
    reason_ = Reason::None;
    return true;
}

}  // namespace loftwing
