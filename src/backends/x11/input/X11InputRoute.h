#pragma once

#include "platform/desktop/WindowServer.h"

#include <string>

namespace loftwing {

// How the copy's input reaches one target, chosen from what the target is:
// the toolkit its process is built on, read from the libraries and data
// files it maps (/proc/<pid>/maps). Measured on this desktop (see
// X11-FORWARDING.md):
// - Qt 5 and 6 take synthetic buttons but ignore synthetic wheel events
//   (they read the wheel through XInput 2 only): buttons as core events, the
//   wheel through accessibility (the scroll bar under the point).
// - Gecko (Firefox) takes no synthetic pointer event at all, and Chromium
//   (and Electron programs) turn them into DOM mouse and wheel events that
//   neither click nor scroll: both through accessibility, a left click as
//   the default action of the element under the point, the wheel as a
//   scroll of that element by the wheel's pixels.
// - GTK 4 reads the pointer through XInput 2 only and takes no synthetic
//   core event: a left click as the default action of the element under the
//   point, the wheel as a move of the value of the scroll bar of the pane
//   under it (GTK 4.8 implements no accessible scrolling).
// - Everything else (GTK 3, Xt, xcb, …) takes the core events.
struct X11InputRoute {
    enum class Toolkit { Other, Qt, Gecko, Chromium, Gtk4 };
    enum class Kind {
        CoreEvents,             // buttons and wheel as synthetic core events
        CoreButtonsWheelByBar,  // buttons as core events, the wheel by the scroll bar
        Accessible,             // left clicks by default action, the wheel by scrolling the element
        AccessibleWheelByBar,   // left clicks by default action, the wheel by the scroll bar's value
    };

    // The toolkit of a running process; Other when it cannot be read.
    static Toolkit toolkitOf(ProcessID pid);
    static Kind kindFor(Toolkit toolkit);
    static const char* nameOf(Toolkit toolkit);
    // The pixels one wheel notch scrolls a page of the accessibility route,
    // as measured on the real window (Chromium 156: 120; Firefox ESR 153:
    // 114, six lines of a 16 px font); 0 for the other toolkits.
    static double pixelsPerNotch(Toolkit toolkit);
    // What the route does, for the log: "clicks and wheel as core events", …
    static const char* describe(Kind kind);
};

}  // namespace loftwing
