#pragma once

#include "backends/x11/connection/XErrorLog.h"
#include "platform/base/DiagnosticLog.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/desktop/WindowServer.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The X side of synthetic input: a connection of its own to the display, on
// which it finds the window under a point, reads the server's time and sends
// core events (SendEvent) to other clients' windows.
//
// Its own connection, so that what it needs back never mixes with the
// backend's event stream: a fresh server time comes as a PropertyNotify on a
// window of this connection, and the errors of refused events (the target
// went away) come back here too. Opened on first use; when it cannot be
// opened or breaks, every operation fails and the next one tries again.
// Unexpected X errors go to log (stderr when none is given). Main thread only.
class X11SyntheticInput {
public:
    // display: the display to open ("" is $DISPLAY).
    explicit X11SyntheticInput(std::string display, DiagnosticLog* log = nullptr);
    ~X11SyntheticInput();
    X11SyntheticInput(const X11SyntheticInput&) = delete;
    X11SyntheticInput& operator=(const X11SyntheticInput&) = delete;

    // Where and when a pointer event happens: its window, the point in that
    // window and in the root window, and the modifiers and buttons held.
    struct Place {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        std::int16_t rootX = 0, rootY = 0, x = 0, y = 0;
        std::uint16_t state = 0;
    };
    // Where a point of a target window lies, read from the server in one go.
    struct Hit {
        xcb_window_t top = XCB_WINDOW_NONE;  // the target (client) window
        // Its deepest mapped descendant under the point, with the point in
        // it and in the root window (held inside the target's visible frame,
        // the window less the shadow margin its client draws), and the
        // server's time when the point was read.
        Place deepest;
        // The same point in the grab window, when one was given.
        Place grab;
        bool topHasFocus = false;  // the input focus is the target or inside it
        bool answersPing = false;  // the target lists _NET_WM_PING in WM_PROTOCOLS
    };
    // Nothing when the target is gone, has another owner than pid (a window
    // number the server has given to someone else; owners as X11WindowOwner
    // decides them), or the display cannot be reached; nor when the grab
    // window, a window the point is also wanted in, is gone.
    std::optional<Hit> locate(xcb_window_t top, ProcessID pid, double rootX, double rootY,
                              xcb_window_t grab = XCB_WINDOW_NONE);

    // One core event for one window, as SendEvent carries it.
    struct Wire {
        xcb_window_t destination = XCB_WINDOW_NONE;
        std::array<char, 32> bytes{};
    };
    Wire button(bool press, xcb_button_t button, const Place& at) const;
    Wire motion(const Place& at) const;
    // EnterNotify or LeaveNotify, mode Normal, detail Ancestor.
    Wire crossing(bool enter, const Place& at, bool focus) const;
    // FocusIn or FocusOut, mode Normal, detail Nonlinear.
    static Wire focus(bool in, xcb_window_t window);
    // A _NET_WM_PING for the target window; its client answers it once it
    // has read everything sent to it before. Empty destination when the
    // display cannot be reached.
    Wire ping(xcb_window_t top, xcb_timestamp_t time);

    // Sends the events in order (propagate false, event mask 0: each goes to
    // the client that made its window) and waits for the server to take
    // them. False when any was refused (its window is gone) or the display
    // cannot be reached; the events before it were delivered.
    bool send(const std::vector<Wire>& events);

    // Answers to pings are watched for while this is on (they go to the
    // root window, whose events are otherwise not read).
    void watchPongs(bool on);
    // Whether the target has answered the ping of that time.
    bool ponged(xcb_window_t top, xcb_timestamp_t time);

    // The server's time now, from a change of our own window's property;
    // nothing when the display cannot be reached.
    std::optional<xcb_timestamp_t> serverTime();

    // The pointer's position on the screen; nothing when it cannot be read.
    std::optional<std::pair<std::int16_t, std::int16_t>> pointer();
    xcb_window_t root() const { return root_; }

private:
    bool ready();
    void close();
    // The server time of a change of our own window's property, once the
    // change has been made (a reply to a later request has come in).
    std::optional<xcb_timestamp_t> takeTimestamp();
    // Takes note of an event of our connection: a clock tick or a pong.
    void note(const xcb_generic_event_t& event);
    bool isInside(xcb_window_t window, xcb_window_t top);

    std::string display_;
    DiagnosticLog* log_;
    xcb_connection_t* c_ = nullptr;
    std::unique_ptr<XErrorLog> errors_;  // of c_
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t clock_ = XCB_WINDOW_NONE;  // the window whose property changes give the time
    xcb_atom_t clockAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t protocolsAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pingAtom_ = XCB_ATOM_NONE;
    xcb_atom_t frameExtentsAtom_ = XCB_ATOM_NONE;
    std::optional<xcb_timestamp_t> tick_;                          // the last clock tick noted
    std::vector<std::pair<xcb_window_t, xcb_timestamp_t>> pongs_;  // answers not yet asked about
    ThreadAffinity thread_;                                        // main thread only
};

}  // namespace loftwing
