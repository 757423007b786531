#pragma once

#include "backends/linux/atspi/AtspiTree.h"
#include "backends/linux/atspi/AtspiWindowFrames.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/Geometry.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SerialQueue.h"
#include "platform/overlay/EventPoster.h"

#include <functional>
#include <unordered_map>

namespace loftwing {

// The copy's clicks and wheel for programs that act on no synthetic event
// (the browsers and GTK 4, see X11InputRoute), through their accessibility
// tree: a click is the default action of the element under the point, a
// wheel step scrolls the element under the point by the wheel's pixels (the
// browsers) or moves the scroll bar of the pane under it (GTK 4). The work runs
// on the accessibility queue (QueueKind::Accessibility, the scroller's,
// which the program hands in), so a slow program never holds the main loop;
// the backend finds the window's frame in the tree (AtspiWindowFrames), and
// it is kept for kFrameLifetime seconds of the main loop's clock, so a burst
// of wheel steps searches once.
//
// A program exposes its tree only while the desktop's accessibility is on
// (AccessibilityStatusSwitch); otherwise nothing is found, which is logged.
// A program whose frame shows nothing (Chromium started normally) is asked
// for its frame's attributes as an assistive program does, which makes it
// build its tree (AtspiTree::wakeTree); said once per window, and not asked
// again once it stayed empty. For
// kWakeGrace seconds after that the element lookup is retried while the
// page is still being built, so that the first click already lands.
//
// A click lands only on what lies under the point (AtspiTree::pressAt never
// presses the containers around it). A program answers the first lookups in
// its tree before it has that part at hand (Firefox, whose first hit tests
// end at its content panel; a page just loaded, whose elements get their
// actions a moment later), so a click that finds nothing to press is looked
// up again for kWakeGrace seconds after the window's frame was first found
// (or woken) and for kClickPatience seconds after the click; then it is
// logged as lost. A program building its tree may also not answer in time
// (Chromium just woken): a click whose lookup was not answered is tried
// again in the same time, one whose action was asked for never.
//
// Whether a window takes this input is told (InputStatus, from the queue)
// when it changes: a window whose program shows no frame for it cannot
// (InputRefusal::NoAccessibilityTree), one whose frame is found again can.
class AtspiAccessibleInput {
public:
    static constexpr double kFrameLifetime = 5.0;
    static constexpr double kWakeGrace = 3.0;
    static constexpr double kClickPatience = 1.0;

    // The accessibility queue, made when first asked for (on the main thread).
    using QueueSource = std::function<SerialQueue&()>;

    AtspiAccessibleInput(DiagnosticLog& log, MainLoop& clock, QueueSource queue, AtspiWindowFrames& frames)
        : log_(log), clock_(clock), queue_(std::move(queue)), windows_(frames) {}

    // Both return at once; point in root coordinates.
    void press(ProcessID pid, WindowID window, Point point);
    // deltaX, deltaY: pixels, positive towards the left and the top of the page.
    void scroll(ProcessID pid, WindowID window, double deltaX, double deltaY, Point point);
    // For programs scrolled through their bars' values (GTK 4): the scroll
    // pane under the point moves by the wheel's notches and pixels
    // (AtspiTree::scrollBarAt).
    void scrollBar(ProcessID pid, WindowID window, const AtspiTree::BarWheel& wheel, Point point);
    // Looks for the window's frame only to tell whether it takes input: for
    // input that needs the tree but goes another way (the Qt wheel).
    void check(ProcessID pid, WindowID window);

    // Told on the accessibility queue, each time a window's status changes;
    // set before the first input.
    using StatusSink = std::function<void(const InputStatus&)>;
    void setStatusSink(StatusSink sink) { statusSink_ = std::move(sink); }

private:
    struct Frame {
        AXElementRef element;
        TimePoint at;
        // When its tree was woken (AtspiTree::wakeTree); the lookup is
        // retried until kWakeGrace after it.
        std::optional<TimePoint> wokenAt;
        // When the window's frame was first found for its program; a click
        // is retried until kWakeGrace after it.
        TimePoint firstFoundAt = 0;
    };
    // When a lookup that found nothing is looked up again.
    struct Retry {
        bool failure;     // also after AXErr::Failure (nothing was done)
        bool unanswered;  // also after AXErr::CannotComplete (a program busy building its tree)
        bool firstFound;  // during kWakeGrace after the frame was first found
        double patience;  // for this long after the first attempt
    };

    // On the queue: the window's frame, cached and woken if need be;
    // nothing (logged) when the program shows no tree for it.
    const Frame* frameOf(ProcessID pid, WindowID window);
    void wake(ProcessID pid, WindowID window, Frame& frame);
    // Runs attempt on the window's frame until it finds something (anything
    // but NoValue; for a retryable attempt, nor Failure) or the wake's grace
    // is over; its last result, NoValue without a frame. A press is never
    // retried after a failed action, which may have been done all the same.
    AXError withFrame(ProcessID pid, WindowID window, const Retry& retry,
                      const std::function<AXError(const AXElementRef&)>& attempt);

    DiagnosticLog& log_;
    MainLoop& clock_;  // now() only, from the queue
    QueueSource queue_;
    AtspiWindowFrames& windows_;
    struct WakeOfWindow {
        ProcessID pid;
        AtspiTree::Wake outcome;
    };
    std::unordered_map<WindowID, Frame> frames_;        // on the queue only
    std::unordered_map<WindowID, WakeOfWindow> wakes_;  // the last wake of each window; on the queue only
    struct FoundOfWindow {
        ProcessID pid;
        TimePoint at;
    };
    std::unordered_map<WindowID, FoundOfWindow> found_;  // when each window's frame was first found; on the queue
    // Tells the sink when the window's status is not what was told last.
    void tell(ProcessID pid, WindowID window, std::optional<InputRefusal> refusal);
    StatusSink statusSink_;
    InputStatusMemory told_;  // on the queue only
};

}  // namespace loftwing
