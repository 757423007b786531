#include "loftwing/OverlayPause.h"

#include "platform/WindowServer.h"

namespace loftwing {

OverlayPause::Reason OverlayPause::reasonFor(const Dictionary& entry) {
    auto flag = [&](const char* key) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        auto b = it->second.boolValue();
        return !b || *b;
    };
    if (!flag(WindowInfoKey::IsOnscreen)) return Reason::NotOnScreen;
    if (!flag(WindowInfoKey::IsResponding)) return Reason::NotResponding;
    return Reason::None;
}

const char* OverlayPause::describe(Reason reason) {
    switch (reason) {
    case Reason::NotOnScreen: return "the window is not on screen (minimised, on another desktop or unmapped)";
    case Reason::NotResponding: return "its program does not answer";
    case Reason::None: break;
    }
    return "live";
}

bool OverlayPause::update(Reason reason) {
    if (reason == reason_) return false;
    const bool was = paused();
    reason_ = reason;
    return was != paused();
}

bool OverlayPause::frameArrived() {
    // Frames of a window that is not on screen do not make it visible; a
    // program that paints answers again.
    if (reason_ != Reason::NotResponding) return false;
    reason_ = Reason::None;
    return true;
}

}  // namespace loftwing
