#pragma once

#include "platform/base/Geometry.h"
#include "platform/desktop/Screens.h"
#include "platform/overlay/InputEvent.h"
#include "platform/overlay/View.h"
#include "platform/shell/Menu.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace loftwing {

// How a floating copy's panel is made. Every field states what the core asks
// for; a backend realises what its window system can.
struct PanelConfiguration {
    bool nonactivating = true;  // no title bar, border or buttons; never takes focus or activates us
    bool opaque = false;        // transparent where nothing is drawn
    bool clearBackground = true;
    bool hasShadow = true;
    bool floatingPanel = true;
    bool hidesOnDeactivate = false;  // stays up while we are not the active application
};

namespace CollectionBehavior {
constexpr std::uint32_t CanJoinAllSpaces = 1;       // on every desktop
constexpr std::uint32_t FullScreenAuxiliary = 256;  // may stand over a full-screen window
}  // namespace CollectionBehavior

// The object a panel hands every mouse and scroll event it receives.
class PanelEventReceiver {
public:
    virtual ~PanelEventReceiver() = default;
    virtual void sendEvent(const InputEvent& event) = 0;
};

// A borderless floating panel of our own on the main thread. Its frame is in
// screen coordinates (origin at the bottom-left of the primary display, y
// upwards). Levels are numbered as WindowServer::windowLevelForKey numbers
// them: above the Normal level the panel stays above ordinary windows, below
// it the panel stays beneath them.
class Panel {
public:
    virtual ~Panel() = default;

    virtual Rect frame() const = 0;
    // display: redraw at once rather than at the next opportunity.
    virtual void setFrame(const Rect& frame, bool display) = 0;
    virtual void setLevel(int level) = 0;
    // On screen, in front of the other panels and windows of its level,
    // whether or not we are the active application.
    virtual void orderFrontRegardless() = 0;
    // On screen, behind the other windows of its level.
    virtual void orderBack() = 0;
    // Off screen.
    virtual void orderOut() = 0;
    // On screen (ordered front or back).
    virtual bool isVisible() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Animates the alpha to the value over the duration, returning at once.
    virtual void animateAlpha(double alpha, double durationSeconds) = 0;
    virtual void setCollectionBehavior(std::uint32_t behavior) = 0;
    // A point of the panel (origin bottom-left) in screen coordinates.
    virtual Point convertPointToScreen(Point windowPoint) const = 0;
    // The screen holding most of the panel; none while it is on none.
    virtual std::optional<Screen> screen() const = 0;

    // The view tree the panel shows. The panel keeps the content view's frame
    // at its own origin 0,0 and size, also while it is resized.
    virtual void setContentView(std::shared_ptr<View> view) = 0;
    // Every mouse and scroll event the panel receives goes to the receiver,
    // held weakly. Pointer motion comes as mouse-moved events and crossing
    // the panel's edge as mouse-entered and mouse-exited events, also while
    // we are not the active application.
    virtual void setEventReceiver(std::weak_ptr<PanelEventReceiver> receiver) = 0;

    // Moves the panel with the pointer until the button that pressed
    // mouseDown is released.
    virtual void performWindowDrag(const InputEvent& mouseDown) = 0;
    // True: the pointer's clicks, wheel and motion pass through the panel to
    // whatever lies beneath it, and the panel receives none of them; false
    // (the default): the panel receives them.
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Shows the menu at a point of the panel (origin bottom-left), as a
    // context menu; returns at once, the chosen row's action runs later on
    // the main loop. The platform calls the menu's needsUpdate first.
    virtual void popUpContextMenu(std::shared_ptr<Menu> menu, Point windowPoint) = 0;

    // Takes the next event of a type in the mask (eventMaskBit) out of the
    // application's queue, waiting without limit with the main loop in the
    // EventTracking mode; events of other types stay queued. None when no
    // such event can come any more.
    virtual std::optional<InputEvent> nextEventMatching(std::uint64_t mask) = 0;
};

class PanelFactory {
public:
    virtual ~PanelFactory() = default;
    // A new panel with that frame (screen coordinates), not on screen.
    virtual std::shared_ptr<Panel> makePanel(const Rect& contentRect, const PanelConfiguration& configuration) = 0;
};

}  // namespace loftwing
