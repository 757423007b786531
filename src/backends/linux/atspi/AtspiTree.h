#pragma once

#include "backends/linux/atspi/AtspiElement.h"
#include "platform/base/Geometry.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/WindowServer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

class AtspiOwnerThread;

// The accessibility tree inside other applications' windows, read and driven
// through AT-SPI 2 (libatspi) on the accessibility bus. X11Accessibility
// serves the application and window elements from EWMH and hands everything
// inside a window to this class:
//
// - findWindow() finds the AT-SPI frame of a client window: a top-level
//   accessible of an application whose process id is the window's, whose
//   screen extents hold the client area (within 5 px) with at most 64 px to
//   spare on each side (GTK's frame includes the window manager's
//   decoration, Qt's equals the client area), preferring the one named like
//   the window and then the closest; failing that, the only top-level
//   accessible of that process named like the window.
// - its elements answer "AXRole", "AXChildren", "AXTitle", "AXPosition" and
//   "AXSize" (screen extents, top-left origin), "AXVerticalScrollBar" on
//   scroll areas, and "AXValue", "AXMinValue", "AXMaxValue" on scroll bars,
//   mapped to the range 0 to 1; a scroll bar's "AXValue" is settable.
//   Anything else: AXErr::AttributeUnsupported. An application that has gone
//   or does not answer within the element's time-out: AXErr::CannotComplete.
//
// Threads: libatspi is not thread-safe, so the thread that first calls a tree
// becomes its only thread; calls from any other thread answer
// AXErr::CannotComplete (findWindow: nothing). Elements may be destroyed on
// any thread; their references are then dropped on the tree's thread.
// libatspi wires its D-Bus connections to GLib's default main context, which
// no other thread may run: see prepareProcessEnvironment(). One tree per
// process (libatspi itself is process-wide).
class AtspiTree {
public:
    // Requests give up after this long unless the element was given another
    // time-out; libatspi's own default (800 ms, 15 s for a newly seen
    // application) would hold the accessibility queue far too long.
    static constexpr int kDefaultTimeoutMs = 250;

    // Called by main() first thing, before any thread or library starts:
    // - DBUS_FATAL_WARNINGS=0, or libdbus aborts the process when a write to a
    //   hung application times out inside libatspi;
    // - QT_NO_GLIB=1, so that Qt's main loop does not run GLib's default main
    //   context, to which libatspi attaches its connections: they would then
    //   be dispatched on the main thread while the accessibility queue uses
    //   libatspi.
    static void prepareProcessEnvironment();

    AtspiTree();
    ~AtspiTree();
    AtspiTree(const AtspiTree&) = delete;
    AtspiTree& operator=(const AtspiTree&) = delete;

    // Whether the accessibility bus can be reached; connects on first use.
    bool available();

    // The AT-SPI frame of the client window with that process id, client
    // area (root coordinates, top-left origin) and title; nothing when no
    // accessible agrees (the application does not take part in AT-SPI, has
    // gone or does not answer).
    AXElementRef findWindow(ProcessID pid, const Rect& clientFrame, const std::string& title);

    // Where a client window is, for applications that report their extents
    // in its coordinates rather than the screen's. GTK 4 does so on every
    // display (it treats screen coordinates asked for as its window's, the
    // 0,0 of which is the window's visible frame: measured 4.8, the client
    // area less the shadow it draws, _GTK_FRAME_EXTENTS, under xfwm4's
    // compositor); on Wayland every application does, as it knows no other
    // place.
    struct WindowPlace {
        Rect clientArea;    // the whole client area, any shadow the client draws included
        Rect visibleFrame;  // the client area less that shadow
        // Every application reports its extents relative to the visible
        // frame (Wayland); otherwise only those known to (GTK 4).
        bool windowRelative = false;
    };
    // The frame as above, matched for each application in the coordinates
    // it reports (the visible frame moved to 0,0 for those that report the
    // window's). The frame and every element read through it convert: their
    // extents ("AXPosition", the lookups under a point) are given and taken
    // in screen coordinates whatever the application reports.
    AXElementRef findWindow(ProcessID pid, const WindowPlace& place, const std::string& title);

    // Whether the element is one of a tree's elements (the others belong to
    // X11Accessibility).
    static bool isTreeElement(const AXElementRef& element);

    // The Accessibility calls for this tree's elements; any other element is
    // AXErr::IllegalArgument.
    AXError copyAttributeValue(const AXElementRef& element, const std::string& attribute, std::optional<Value>& value);
    AXError isAttributeSettable(const AXElementRef& element, const std::string& attribute, bool& settable);
    // "AXValue" of a scroll bar: a number from 0 to 1 (clamped), written as
    // minimum + value × (maximum − minimum) of the bar's own range.
    AXError setAttributeValue(const AXElementRef& element, const std::string& attribute, const Value& value);
    // Later requests about that element give up after `seconds`; 0 restores
    // the default.
    AXError setMessagingTimeout(const AXElementRef& element, float seconds);
    AXError performAction(const AXElementRef& element, const std::string& action);

    // Pointer input through accessibility, for applications that take no
    // synthetic events (the browsers), inside a window frame of findWindow()
    // at a point in root coordinates:
    // - pressAt: the deepest element under the point (component by component,
    //   getAccessibleAtPoint), or the nearest of its ancestors inside the
    //   frame that has an action, does its default action ("click", "press",
    //   "jump", "activate", else its first); `done` names it ("push button
    //   press"). AXErr::NoValue when nothing there has an action; `acted`
    //   tells whether an action was asked for (a failure before that left the
    //   program untouched, so the click may be tried again).
    // - scrollAt: the deepest element under the point is moved by deltaX
    //   and deltaY pixels (positive: right and down the screen, so the page
    //   scrolls left and up) with scrollToPoint, which scrolls whatever
    //   scrollable holds it. The
    //   browsers report an element's extents some time after they scrolled
    //   it, so steps that follow one another (the same frame and point,
    //   within kScrollRunMs of the last) move the element of the first step
    //   on from where the last step put it, not from where it is reported.
    static constexpr int kScrollRunMs = 1000;
    AXError pressAt(const AXElementRef& frame, Point point, std::string& done, bool& acted);
    AXError scrollAt(const AXElementRef& frame, Point point, double deltaX, double deltaY);
    // For applications that take no synthetic wheel and offer no scroll
    // action (GTK 4.8: scrollTo and scrollToPoint answer false) but a
    // settable value on their scroll bars: the nearest scroll pane around
    // the element under the point has the bar of each axis moved, through
    // the Value interface of the bar or of its child (GTK 4's GtkRange), by
    // `notches` wheel notches as the toolkit's own wheel moves it, and by
    // `pixels` more (a trackpad's exact deltas). A GTK 4 notch is the
    // pane's visible length to the power 2/3 (its scrolled window's scroll
    // unit: 50.6 px for 360 px). Positive values move towards the top and the
    // left. AXErr::NoValue when no pane with such a bar is under the point;
    // `done` names what moved ("vertical 0 -> 506").
    struct BarWheel {
        double notchesX = 0, notchesY = 0;
        double pixelsX = 0, pixelsY = 0;
    };
    AXError scrollBarAt(const AXElementRef& frame, Point point, const BarWheel& wheel, std::string& done);

    // Some programs (Chromium and the Electron programs built on it) join the
    // accessibility bus with frames that hold nothing, and build what is
    // inside only once an assistive program reads more of them than names,
    // roles, states and children: their object attributes, which a screen
    // reader reads for every element it meets. wakeTree does that read once
    // for a frame that shows no child, then waits up to kWakeWaitMs for one
    // to appear. Measured (Chromium 156): the frame's first child is there at
    // once, the page's document some 60 ms later; registering event
    // listeners, reading states or asking for the element at a point wakes
    // nothing.
    enum class Wake {
        HadContent,  // the frame showed children: nothing was done
        Woken,       // it showed none; after the read it does
        StillEmpty,  // it showed none, and still shows none after the read
    };
    static constexpr int kWakeWaitMs = 2000;
    AXError wakeTree(const AXElementRef& frame, Wake& outcome);

private:
    enum class Connection { NotTried, Open, Unavailable };

    // On the tree's thread with the bus open.
    bool enter();
    const AtspiElement* ours(const AXElementRef& element) const;
    AXElementRef wrap(AtspiAccessible* accessible, AtspiElement::Toolkit toolkit, Point origin) const;
    // An element read through `from`: its application's toolkit and origin.
    AXElementRef wrap(AtspiAccessible* accessible, const AtspiElement& from) const;

    std::shared_ptr<AtspiOwnerThread> owner_;
    Connection connection_ = Connection::NotTried;
    // The element of a run of scroll steps and where the last step put it.
    struct ScrollRun {
        const AtspiAccessible* frame = nullptr;  // compared, never used
        AXElementRef element;
        Point point;
        Point placed;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<ScrollRun> scrollRun_;
};

}  // namespace loftwing
