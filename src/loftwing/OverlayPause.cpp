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
    if (!flag(WindowInfoKey::IsOnscreen)) {
        auto cause = entry.find(WindowInfoKey::OffscreenCause);
        const std::string* text = cause != entry.end() ? cause->second.stringValue() : nullptr;
        if (!text) return Reason::NotOnScreen;
        if (*text == WindowOffscreenCause::Minimised) return Reason::Minimised;
        if (*text == WindowOffscreenCause::OnAnotherDesktop) return Reason::OnAnotherDesktop;
        if (*text == WindowOffscreenCause::Unmapped) return Reason::Unmapped;
        return Reason::NotOnScreen;
    }
    if (!flag(WindowInfoKey::IsResponding)) return Reason::NotResponding;
    return Reason::None;
}

const char* OverlayPause::describe(Reason reason) {
    switch (reason) {
    case Reason::Minimised: return "the window is not on screen (minimised)";
    case Reason::OnAnotherDesktop: return "the window is not on screen (on another desktop)";
    case Reason::Unmapped: return "the window is not on screen (unmapped)";
    case Reason::NotOnScreen: return "the window is not on screen";
    case Reason::NotResponding: return "its program does not answer";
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
