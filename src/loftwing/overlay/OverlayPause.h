#pragma once

#include "platform/desktop/WindowListEntry.h"

#include <string>

namespace loftwing {

// Whether a floating copy can be live. A copy whose real window is
// minimised, on another desktop or unmapped (the window list says it is not
// on screen), or whose program stops answering the window manager, gets no
// new pictures: it keeps its last one but is paused, which it shows (dimmed,
// with the badge "In pausa") and which turns clicks on it into a switch to
// the real window. It is live again as soon as frames flow: a new frame ends
// a pause for not answering, and a frame sync that finds the window on
// screen and answering ends any pause. A pause whose reason changes (a
// minimised window moved to another desktop) stays one pause, and the new
// reason is said.
class OverlayPause {
public:
    enum class Reason {
        None,
        Minimised,
        OnAnotherDesktop,
        Unmapped,
        NotOnScreen,  // for a reason the window list does not tell
        NotResponding,
        RegionOutside,  // the part of the window the copy shows is outside the window now
    };

    static constexpr const char* badgeText = "In pausa";

    // What a window-list entry of the target says; an entry without the
    // on-screen or answering field counts as on screen and answering.
    static Reason reasonFor(const WindowListEntry& entry);
    static const char* describe(Reason reason);
    static bool isOffScreen(Reason reason) { return reason != Reason::None && reason != Reason::NotResponding; }

    // From a frame sync; true when the reason changed: the pause began,
    // ended or has another reason now.
    bool update(Reason reason);
    // A frame arrived; true when that ended the pause.
    bool frameArrived();

    bool paused() const { return reason_ != Reason::None; }
    Reason reason() const { return reason_; }

private:
    Reason reason_ = Reason::None;
};

}  // namespace loftwing
