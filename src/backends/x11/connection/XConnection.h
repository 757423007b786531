#pragma once

#include "backends/x11/connection/XErrorLog.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The atoms the backend uses beyond the EWMH set that xcb-ewmh interns.
struct XAtoms {
    xcb_atom_t wmState = XCB_ATOM_NONE;          // WM_STATE
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;    // WM_CHANGE_STATE
    xcb_atom_t compoundText = XCB_ATOM_NONE;     // COMPOUND_TEXT
    xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;  // _GTK_FRAME_EXTENTS (see X11ShadowMargin)
};

// The root window's EWMH state, read in one round trip.
struct XRootState {
    // The managed client windows, bottom to top, as the window manager stores
    // them (_NET_CLIENT_LIST_STACKING; while it has set none, _NET_CLIENT_LIST).
    // Shared: the cache hands the state out at every question, and a copy of
    // it then costs no copy of the list.
    std::shared_ptr<const std::vector<xcb_window_t>> stacking;
    // The active window; 0 when the window manager says none is active.
    std::optional<xcb_window_t> active;
    std::optional<std::uint32_t> currentDesktop;
};

// One connection to the X server of our own (Qt keeps its own for its
// windows), with the EWMH atoms interned. Thread-safe as xcb is: requests may
// be made from the main thread and from the accessibility queue.
//
// Requests with replies are made with the checked variants, so a failure (a
// window destroyed between two requests, for instance) arrives with the reply
// and is handled where it was asked; every helper below turns a failure into
// "nothing". Errors go through errors(), which writes the unexpected ones to
// the debug log once one is attached.
class XConnection {
public:
    // Opens the display (empty: $DISPLAY). Nothing, and the reason in error,
    // when no display can be opened.
    static std::unique_ptr<XConnection> open(const std::string& display, std::string& error);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    const XAtoms& atoms() const { return atoms_; }
    int screenNumber() const { return screenNumber_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    XErrorLog& errors() { return errors_; }
    // The connection broke (the server went away); every request fails from then on.
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }
    void flush() { xcb_flush(connection_); }
    // Flushes once the loop's turn has done its work, once for everything
    // asked until then (a frame's damage and the copies' drawing go in one
    // write); at once while no scheduler is set. Main thread only.
    void flushSoon();
    // What runs a flush at the end of the turn (the main loop's postLast);
    // none: flushSoon flushes at once.
    void setFlushScheduler(std::function<void(std::function<void()>)> schedule) {
        flushThread_.assertOnOwnThread();
        flushScheduler_ = std::move(schedule);
    }

    // Empty when an EWMH window manager runs: its check window points at
    // itself and it announces the client stacking list and the active window.
    // Otherwise a sentence saying what is missing.
    std::string windowManagerProblem();

    // Each member is nothing when its property is missing or unreadable.
    XRootState rootState();
    // The active window alone (0: none); nothing when unreadable.
    std::optional<xcb_window_t> activeWindow();
    // The atoms the window manager lists in _NET_SUPPORTED.
    std::vector<xcb_atom_t> supportedAtoms();
    // Whether the window still exists.
    bool windowExists(xcb_window_t window);

    // Sends the request and waits for the server's answer; false on any
    // error (reported unless the site expects it).
    bool check(xcb_void_cookie_t cookie, const XErrorSite& site);
    // Asks for the property changes of the root window (the active window,
    // the client list) to be reported as events.
    bool selectRootPropertyChanges();
    // Adds these events to what this connection selects on the root window.
    bool selectRootEvents(std::uint32_t mask);

private:
    XConnection(xcb_connection_t* c, int screenNumber);
    bool initAtoms(std::string& error);
    std::optional<xcb_window_t> takeActiveWindow(xcb_get_property_cookie_t cookie);

    xcb_connection_t* connection_;
    int screenNumber_;
    xcb_screen_t* screen_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    XAtoms atoms_;
    XErrorLog errors_;
    std::function<void(std::function<void()>)> flushScheduler_;
    bool flushPending_ = false;
    ThreadAffinity flushThread_;  // of flushSoon and its scheduler: the main thread
};

}  // namespace loftwing
