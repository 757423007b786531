#pragma once

#include "backends/x11/connection/XConnection.h"
#include "backends/x11/windows/X11WindowCache.h"
#include "platform/base/ThreadAffinity.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace loftwing {

// The children of the root window, bottom to top, each with the part it
// plays for the floating copies' stacking, and where a copy's panels go
// among them.
//
// - Ordinary: a viewable top-level of another client that is an application
//   window: a window manager's frame (or an unframed client) whose client is
//   of any type but the ones below, full-screen windows included, or a plain
//   top-level without a window manager.
// - Above: a viewable top-level that must stay above the copies: another
//   client's override-redirect window (menus, tooltips, notifications, drag
//   icons, the window manager's own) that holds no managed client, and a
//   managed window of type dock, notification, tooltip, popup menu, dropdown
//   menu, combo or drag and drop. A frame is judged by its client, also when
//   the window manager made it override-redirect (fluxbox, icewm).
// - Panel: one of our copies' panels in front (the caller says which).
// - Hidden: anything else: not viewable, input-only, gone meanwhile, or one
//   of our panels that is not in front.
//
// Reading costs two round trips (the tree and the client list; then every
// child's attributes and every client's window type, asked for all at once),
// plus, for a client seen for the first time, one per level between it and
// its top-level. Which top-level holds which client is kept between reads.
// With a window cache, what was read is used again as long as the cache's
// stack generation has not changed (nothing of it changed meanwhile): a
// still desktop is not read again.
//
// Main thread only.
class X11RootStack {
public:
    enum class Role { Hidden, Ordinary, Above, Panel };
    struct Entry {
        xcb_window_t window = XCB_WINDOW_NONE;
        Role role = Role::Hidden;
    };
    // One restacking request: window just above or below sibling (none:
    // above every window).
    struct Move {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t sibling = XCB_WINDOW_NONE;
        std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    };

    explicit X11RootStack(XConnection& x);
    // Where read() learns that nothing it reads has changed; none: each read
    // asks the server.
    void setWindowCache(X11WindowCache* cache) {
        thread_.assertOnOwnThread();
        cache_ = cache;
    }

    // The root's children now, bottom to top; empty when the tree cannot be
    // read. ourRole gives the role of our own windows (Panel for a panel in
    // front, Hidden for the others) and nothing for another client's.
    std::vector<Entry> read(const std::function<std::optional<Role>(xcb_window_t)>& ourRole);

    // Where a panel goes among our front panels.
    enum class Order {
        Keep,    // where it is among them (a reassertion)
        Top,     // above them (it comes to the front)
        Bottom,  // beneath them (behind the others of its band)
    };

    // Where the front panel `self` must go, as the moves that put it there;
    // none when it is in place already.
    //
    // The place of our front panels is one run just above the anchor, the
    // topmost Ordinary window, and below every Above window over the anchor.
    // A panel in that run is in place, whatever is above the run: then
    // nothing is sent, so a menu, a dock or another program's always-on-top
    // window keeps the top of the stack. A panel outside it goes to the top
    // of the run, and so do the other front panels outside it, in the order
    // they stand in now, so that several copies keep their order. With Top
    // the panel must also be the top of the run, with Bottom its bottom.
    // Without an anchor the run lies just below the lowest Above window.
    static std::vector<Move> placeInFront(const std::vector<Entry>& stack, xcb_window_t self, Order order);

    // Sends the moves and waits for the answer: false when one failed (its
    // sibling was destroyed since the stack was read).
    bool apply(const std::vector<Move>& moves);

private:
    // What the server says of the root's children, before our windows' roles.
    struct Children {
        std::vector<Entry> stack;  // Ordinary when viewable and not input-only, else Hidden
        std::vector<bool> overrideRedirect;
        std::set<xcb_window_t> frames, aboveTopLevels;
    };
    Children readChildren();
    bool isAboveType(const xcb_get_property_reply_t& types) const;

    XConnection& x_;
    X11WindowCache* cache_ = nullptr;
    std::optional<Children> last_;
    std::uint64_t lastGeneration_ = 0;
    // Window types that keep a managed window above the copies.
    std::vector<xcb_atom_t> aboveTypes_;
    // Every EWMH window type: the first of these in a client's list decides.
    std::vector<xcb_atom_t> knownTypes_;
    // Client window -> the child of the root that holds it.
    std::map<xcb_window_t, xcb_window_t> topLevelOf_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
