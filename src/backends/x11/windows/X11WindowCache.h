#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/connection/XEventPump.h"
#include "backends/x11/windows/X11ClientWindow.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

namespace loftwing {

// What the server last said of the root window's EWMH state and of each
// client window read through it, kept current from the events that change
// them, so that asking again costs no round trip while nothing changed.
//
// - The root's state (client lists, active window, current desktop) is read
//   again after a PropertyNotify of one of its properties.
// - A client window (X11ClientWindow) is read again after a change of one of
//   the properties it is read from, a ConfigureNotify, MapNotify,
//   UnmapNotify, ReparentNotify or GravityNotify of it or of any window
//   between it and the root (the window manager's frames, which move the
//   client without the client itself being configured), and forgotten at
//   its DestroyNotify. Its events and its ancestors' are selected before it
//   is first read, so no change can fall between the read and the watch.
// - The stack generation counts the changes of what the root's stacking
//   (X11RootStack) is read from: the root's children (SubstructureNotify on
//   the root), the client list and the clients' window types.
//
// Before answering, the events the connection holds are handled (the event
// pump catches up, so every handler of the pump may run inside the call;
// the socket is read at most once per batch of the main loop, however many
// answers the batch asks for, and not in a timer's tick: see
// XEventPump::catchUp), and a window that closed, moved, was renamed,
// changed desktop or was minimised reads as such once its event has come.
// Answers are read afresh, as without the cache, off the main thread (the
// pump is the main thread's), while the pump hands out an event (the events
// queued behind it are not handled yet), for a window whose ancestors could
// not be followed (deeper than a few levels), and for good when the root's
// events could not be selected. invalidate() forgets everything, for a connection
// that may have lost events; an error in selecting a window's events other
// than its being gone does so too.
//
// The event masks: StructureNotify and PropertyChange on the clients (set:
// nothing else of this connection selects other events there, and the
// capture source asks for the same two, adding only what is missing, so it
// never takes them away), StructureNotify on their ancestors below the root
// (set), and SubstructureNotify and PropertyChange on the root, added to what
// the connection already selects there.
class X11WindowCache {
public:
    X11WindowCache(XConnection& x, XEventPump& pump);
    ~X11WindowCache();
    X11WindowCache(const X11WindowCache&) = delete;
    X11WindowCache& operator=(const X11WindowCache&) = delete;

    XConnection& connection() { return x_; }

    // As XConnection::rootState.
    XRootState rootState();
    // As X11ClientWindow::read: the windows that exist, in the order asked.
    std::vector<X11ClientWindow> read(const std::vector<xcb_window_t>& windows);
    // Changes whenever the root's children, the client list or a client's
    // window type may have changed; a reader of the stack that saw the same
    // generation last time sees the same stack. Drains the events first.
    std::uint64_t stackGeneration();
    // Changes whenever any answer may have changed (an event that concerns
    // the root or a watched window was handled, a window went); nothing
    // while answers are read afresh (see above). Drains the events first.
    std::optional<std::uint64_t> generation();
    // Forgets every answer: the next ones are read from the server.
    void invalidate();

    // How many round trips' worth of reads the cache has sent (a batch of
    // requests counts once): lets tests see that a still desktop is not read.
    std::uint64_t readsSent() const { return readsSent_; }

private:
    struct Entry {
        X11ClientWindow window;
        bool dirty = true;
        // The windows from its parent up to the root's child, each watched;
        // empty until followed.
        std::vector<xcb_window_t> ancestors;
        bool followed = false;
    };

    // Whether cached answers may be given now: on the main thread, outside
    // the pump's hand-out, after the pending events were handled.
    bool usable();
    void handleEvent(const xcb_generic_event_t& event);
    // A property of the root or of a client changed: what is read from it
    // is read again.
    void propertyChanged(const xcb_property_notify_event_t& event);
    void changed(xcb_window_t window);
    void forget(xcb_window_t client);
    // The ancestors of the window (a client, or a window between clients
    // and the root) changed: its clients are followed again when next read.
    void refollow(xcb_window_t window);
    bool readsProperty(xcb_atom_t atom) const;
    // Selects the events of these new clients and follows their ancestors up
    // to the root, watching each; a window whose chain cannot be followed is
    // left unfollowed (read afresh each time).
    void follow(const std::vector<xcb_window_t>& clients);
    // Reads these clients afresh, forgetting those that are gone.
    void refresh(const std::vector<xcb_window_t>& stale);
    void watch(xcb_window_t window, std::uint32_t mask);

    XConnection& x_;
    XEventPump& pump_;
    XEventPump::Token token_ = 0;
    ThreadAffinity thread_;

    bool rootWatched_ = true;
    XRootState root_;
    bool rootDirty_ = true;
    std::uint64_t stackGeneration_ = 1;
    std::uint64_t generation_ = 1;
    std::uint64_t readsSent_ = 0;
    std::unordered_map<xcb_window_t, Entry> clients_;
    // A window between a client and the root -> the clients it holds.
    std::unordered_map<xcb_window_t, std::set<xcb_window_t>> holding_;
    std::vector<xcb_atom_t> rootAtoms_;
    std::vector<xcb_atom_t> clientAtoms_;
    xcb_atom_t typeAtom_ = XCB_ATOM_NONE;
};

}  // namespace loftwing
