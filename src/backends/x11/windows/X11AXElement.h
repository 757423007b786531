#pragma once

#include "platform/desktop/Accessibility.h"

#include <xcb/xcb.h>

#include <memory>

namespace loftwing {

// An accessibility element of the X11 backend. The application and its
// top-level windows are answered from the window manager's EWMH properties,
// which every client has; elements inside a window (scroll areas, scroll
// bars) come from AT-SPI and will be a further kind of element.
class X11AXElement : public AXUIElement {
public:
    enum class Kind { Application, Window };

    static std::shared_ptr<const X11AXElement> application(ProcessID pid) {
        return std::make_shared<const X11AXElement>(Kind::Application, pid, XCB_WINDOW_NONE);
    }
    static std::shared_ptr<const X11AXElement> window(ProcessID pid, xcb_window_t id) {
        return std::make_shared<const X11AXElement>(Kind::Window, pid, id);
    }

    X11AXElement(Kind k, ProcessID p, xcb_window_t w) : kind(k), pid(p), windowID(w) {}

    const Kind kind;
    const ProcessID pid;
    const xcb_window_t windowID;  // the client window, for Kind::Window
};

}  // namespace loftwing
