#include "backends/x11/windows/X11RootStack.h"

#include "backends/x11/connection/XReply.h"

#include <algorithm>
#include <set>

namespace loftwing {

namespace {

// Levels between a client and its top-level that are followed at most (a
// frame, a wrapper, a container, ...).
constexpr int kMaxFrameDepth = 8;
constexpr std::uint32_t kMaxTypes = 32;
constexpr std::uint32_t kMaxClients = 65536;

using Entry = X11RootStack::Entry;
using Role = X11RootStack::Role;
using Move = X11RootStack::Move;
using Order = X11RootStack::Order;
// (client, the window whose parent is asked for)
using Climb = std::pair<xcb_window_t, xcb_window_t>;

// The windows of a _NET_CLIENT_LIST reply; none without one.
std::vector<xcb_window_t> listedWindows(const xcb_get_property_reply_t* list) {
    if (!list || list->format != 32) return {};
    const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    return {w, w + xcb_get_property_value_length(list) / 4};
}

std::vector<xcb_get_window_attributes_cookie_t> askAttributes(xcb_connection_t* c, const xcb_window_t* windows, int n) {
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(n);
    for (int i = 0; i < n; ++i) cookies.push_back(xcb_get_window_attributes(c, windows[i]));
    return cookies;
}

std::vector<xcb_get_property_cookie_t> askWindowTypes(xcb_connection_t* c, const std::vector<xcb_window_t>& clients,
                                                      xcb_atom_t typeAtom) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(clients.size());
    for (xcb_window_t client : clients)
        cookies.push_back(xcb_get_property(c, 0, client, typeAtom, XCB_ATOM_ATOM, 0, kMaxTypes));
    return cookies;
}

std::vector<xcb_query_tree_cookie_t> askParents(xcb_connection_t* c, const std::vector<Climb>& climbing) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(climbing.size());
    for (const auto& [client, at] : climbing) cookies.push_back(xcb_query_tree(c, at));
    return cookies;
}

// The root's children as their attributes say: Ordinary when viewable and
// not input-only, else Hidden, and whether each is override-redirect.
void readAttributes(XErrorLog& errors, const xcb_window_t* children,
                    const std::vector<xcb_get_window_attributes_cookie_t>& cookies, std::vector<Entry>& stack,
                    std::vector<bool>& overrideRedirect) {
    const std::size_t n = cookies.size();
    stack.assign(n, Entry{});
    overrideRedirect.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        stack[i].window = children[i];
        // BadWindow: a window destroyed since the tree was read: hidden.
        auto a = errors.reply(xcb_get_window_attributes_reply, cookies[i],
                              {"root stack: a child's attributes", {XCB_WINDOW}});
        // An input-only window shows nothing, wherever it stands.
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        stack[i].role = Role::Ordinary;
        overrideRedirect[i] = a->override_redirect != 0;
    }
}

// Up from each new client until the root is its parent; a level per round,
// all clients at once. What is found goes to topLevelOf.
void climbToTopLevels(XConnection& x, std::vector<Climb> climbing, std::vector<xcb_query_tree_cookie_t> parentCookies,
                      std::map<xcb_window_t, xcb_window_t>& topLevelOf) {
    xcb_connection_t* c = x.connection();
    const xcb_window_t root = x.root();
    for (int depth = 0; !climbing.empty() && depth < kMaxFrameDepth; ++depth) {
        std::vector<Climb> next;
        for (std::size_t i = 0; i < climbing.size(); ++i) {
            auto up = x.errors().reply(xcb_query_tree_reply, parentCookies[i],
                                       {"root stack: a client's parent", {XCB_WINDOW}});  // gone meanwhile
            if (!up) continue;
            const auto [client, at] = climbing[i];
            if (up->parent == root) topLevelOf[client] = at;
            else if (up->parent != XCB_WINDOW_NONE) next.emplace_back(client, up->parent);
        }
        climbing = std::move(next);
        parentCookies.clear();
        for (const auto& [client, at] : climbing) parentCookies.push_back(xcb_query_tree(c, at));
    }
    // Replies still asked for when the depth ran out are thrown away, with
    // their errors (at most BadWindow: a window gone meanwhile).
    for (auto& cookie : parentCookies) xcb_discard_reply(c, cookie.sequence);
}

}  // namespace

X11RootStack::X11RootStack(XConnection& x) : x_(x) {
    const xcb_ewmh_connection_t* e = x_.ewmh();
    aboveTypes_ = {
        e->_NET_WM_WINDOW_TYPE_DOCK,       e->_NET_WM_WINDOW_TYPE_NOTIFICATION,  e->_NET_WM_WINDOW_TYPE_TOOLTIP,
        e->_NET_WM_WINDOW_TYPE_POPUP_MENU, e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU, e->_NET_WM_WINDOW_TYPE_COMBO,
        e->_NET_WM_WINDOW_TYPE_DND};
    knownTypes_ = aboveTypes_;
    for (xcb_atom_t t : {e->_NET_WM_WINDOW_TYPE_DESKTOP, e->_NET_WM_WINDOW_TYPE_TOOLBAR, e->_NET_WM_WINDOW_TYPE_MENU,
                         e->_NET_WM_WINDOW_TYPE_UTILITY, e->_NET_WM_WINDOW_TYPE_SPLASH, e->_NET_WM_WINDOW_TYPE_DIALOG,
                         e->_NET_WM_WINDOW_TYPE_NORMAL})
        knownTypes_.push_back(t);
}

bool X11RootStack::isAboveType(const xcb_get_property_reply_t& types) const {
    if (types.format != 32 || types.type != XCB_ATOM_ATOM) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(&types));
    const int n = xcb_get_property_value_length(&types) / 4;
    // The list is in order of preference; types we do not know are skipped.
    for (int i = 0; i < n; ++i)
        if (std::find(knownTypes_.begin(), knownTypes_.end(), atoms[i]) != knownTypes_.end())
            return std::find(aboveTypes_.begin(), aboveTypes_.end(), atoms[i]) != aboveTypes_.end();
    return false;
}

std::vector<X11RootStack::Entry> X11RootStack::read(const std::function<std::optional<Role>(xcb_window_t)>& ourRole) {
    thread_.assertOnOwnThread();
    const std::uint64_t generation = cache_ ? cache_->stackGeneration() : 0;
    if (!cache_ || !last_ || generation != lastGeneration_) {
        last_ = readChildren();
        lastGeneration_ = generation;
    }
    const Children& read = *last_;
    std::vector<Entry> stack = read.stack;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        Entry& e = stack[i];
        if (auto own = ourRole(e.window)) e.role = *own;
        else if (e.role == Role::Hidden) continue;
        else if (read.aboveTopLevels.count(e.window) || (read.overrideRedirect[i] && !read.frames.count(e.window)))
            e.role = Role::Above;
    }
    // A tree that could not be read is asked for again next time.
    if (stack.empty()) last_.reset();
    return stack;
}

X11RootStack::Children X11RootStack::readChildren() {
    xcb_connection_t* c = x_.connection();
    const xcb_window_t root = x_.root();

    // Round one: the tree and the window manager's client list.
    const auto treeCookie = xcb_query_tree(c, root);
    const auto clientsCookie = xcb_get_property(c, 0, root, x_.ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0,
                                                kMaxClients);
    XErrorLog& errors = x_.errors();
    auto tree = errors.reply(xcb_query_tree_reply, treeCookie, {"root stack: the root's children"});
    auto clientList = errors.reply(xcb_get_property_reply, clientsCookie, {"root stack: _NET_CLIENT_LIST"});
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    const std::set<xcb_window_t> rootChildren(children, children + n);
    const std::vector<xcb_window_t> clients = listedWindows(clientList.get());
    const std::set<xcb_window_t> listed(clients.begin(), clients.end());

    // What is kept is only what still holds: clients still listed, in a
    // top-level that is still a child of the root.
    std::erase_if(topLevelOf_,
                  [&](const auto& entry) { return !listed.count(entry.first) || !rootChildren.count(entry.second); });

    // Round two: every child's attributes, every client's window type, and
    // the parent of each client not placed yet.
    const auto attributeCookies = askAttributes(c, children, n);
    const auto typeCookies = askWindowTypes(c, clients, x_.ewmh()->_NET_WM_WINDOW_TYPE);
    std::vector<Climb> climbing;
    for (xcb_window_t client : clients)
        if (!topLevelOf_.count(client)) climbing.emplace_back(client, client);
    auto parentCookies = askParents(c, climbing);

    std::vector<Entry> stack;
    std::vector<bool> overrideRedirect;
    readAttributes(errors, children, attributeCookies, stack, overrideRedirect);
    std::set<xcb_window_t> aboveClients;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        auto types = errors.reply(xcb_get_property_reply, typeCookies[i],
                                  {"root stack: a client's window type", {XCB_WINDOW}});
        if (types && isAboveType(*types)) aboveClients.insert(clients[i]);
    }
    climbToTopLevels(x_, std::move(climbing), std::move(parentCookies), topLevelOf_);

    // A top-level that holds a managed client plays its client's part,
    // whatever its own override-redirect flag says: fluxbox and icewm make
    // their frames override-redirect.
    Children out{std::move(stack), std::move(overrideRedirect), {}, {}};
    for (const auto& [client, topLevel] : topLevelOf_) {
        out.frames.insert(topLevel);
        if (aboveClients.count(client)) out.aboveTopLevels.insert(topLevel);
    }
    return out;
}

namespace {

// The run of our front panels: the windows between the anchor, the topmost
// Ordinary window (-1: none), and end, the lowest Above window over the
// anchor (the stack's size: none).
struct Run {
    int anchor = -1;
    int end = 0;
    bool contains(int i) const { return i > anchor && i < end; }
};

Run frontRun(const std::vector<Entry>& stack) {
    const int n = static_cast<int>(stack.size());
    Run run{-1, n};
    for (int i = 0; i < n; ++i)
        if (stack[i].role == Role::Ordinary) run.anchor = i;
    for (int i = run.anchor + 1; i < n; ++i)
        if (stack[i].role == Role::Above) {
            run.end = i;
            break;
        }
    return run;
}

// The last place of the window in the stack; -1: none.
int lastIndexOf(const std::vector<Entry>& stack, xcb_window_t window) {
    int index = -1;
    for (int i = 0; i < static_cast<int>(stack.size()); ++i)
        if (stack[i].window == window) index = i;
    return index;
}

bool panelBetween(const std::vector<Entry>& stack, int from, int to) {
    for (int i = from + 1; i < to; ++i)
        if (stack[i].role == Role::Panel) return true;
    return false;
}

// Whether the panel at selfIndex is in the run, and where the order wants
// it among the run's panels.
bool inPlace(const std::vector<Entry>& stack, const Run& run, int selfIndex, Order order) {
    if (selfIndex < 0 || !run.contains(selfIndex)) return false;
    switch (order) {
    case Order::Keep: return true;
    case Order::Top: return !panelBetween(stack, selfIndex, run.end);
    case Order::Bottom: return !panelBetween(stack, run.anchor, selfIndex);
    }
    return false;
}

// The move that puts w at the bottom of the run: just above the window just
// below the run, or else just below the lowest window just above it.
Move toRunBottom(const std::vector<Entry>& stack, const Run& run, xcb_window_t w) {
    if (run.anchor >= 0) return Move{w, stack[run.anchor].window, XCB_STACK_MODE_ABOVE};
    if (run.end < static_cast<int>(stack.size())) return Move{w, stack[run.end].window, XCB_STACK_MODE_BELOW};
    return Move{w, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE};
}

// Order::Bottom: self beneath the run's other panels. Without an anchor the
// bottom of the run is just below its lowest panel.
std::vector<Move> toBottom(const std::vector<Entry>& stack, const Run& run, xcb_window_t self, int selfIndex) {
    for (int i = run.anchor + 1; i < run.end && run.anchor < 0; ++i)
        if (stack[i].role == Role::Panel && i != selfIndex) return {Move{self, stack[i].window, XCB_STACK_MODE_BELOW}};
    return {toRunBottom(stack, run, self)};
}

// Order::Keep and Order::Top: the front panels outside the run go to its
// top, one above the other in the order they stand in now.
std::vector<Move> toTop(const std::vector<Entry>& stack, const Run& run, xcb_window_t self, int selfIndex,
                        Order order) {
    // The top of the run without self, and the front panels outside it.
    xcb_window_t reference = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> moving;
    for (int i = 0; i < static_cast<int>(stack.size()); ++i) {
        if (stack[i].role != Role::Panel && i != selfIndex) continue;
        if (i == selfIndex) {
            // Self among the others outside in its present order, or on top
            // of them when it comes to the front.
            if (order == Order::Keep) moving.push_back(self);
        } else if (run.contains(i)) {
            reference = stack[i].window;
        } else {
            moving.push_back(stack[i].window);
        }
    }
    if (selfIndex < 0 || order == Order::Top) moving.push_back(self);

    std::vector<Move> moves;
    for (xcb_window_t w : moving) {
        moves.push_back(reference != XCB_WINDOW_NONE ? Move{w, reference, XCB_STACK_MODE_ABOVE}
                                                     : toRunBottom(stack, run, w));
        reference = w;
    }
    return moves;
}

}  // namespace

std::vector<X11RootStack::Move> X11RootStack::placeInFront(const std::vector<Entry>& stack, xcb_window_t self,
                                                           Order order) {
    const Run run = frontRun(stack);
    const int selfIndex = lastIndexOf(stack, self);
    if (inPlace(stack, run, selfIndex, order)) return {};
    if (order == Order::Bottom) return toBottom(stack, run, self, selfIndex);
    return toTop(stack, run, self, selfIndex, order);
}

bool X11RootStack::apply(const std::vector<Move>& moves) {
    thread_.assertOnOwnThread();
    xcb_connection_t* c = x_.connection();
    std::vector<xcb_void_cookie_t> cookies;
    for (const Move& m : moves) {
        if (m.sibling == XCB_WINDOW_NONE) {
            cookies.push_back(xcb_configure_window_checked(c, m.window, XCB_CONFIG_WINDOW_STACK_MODE, &m.mode));
        } else {
            const std::uint32_t values[] = {m.sibling, m.mode};
            cookies.push_back(xcb_configure_window_checked(
                c, m.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
        }
    }
    bool ok = true;
    for (const auto& cookie : cookies) {
        // BadWindow, BadMatch: the sibling was destroyed (or is no sibling
        // any more) meanwhile; the caller reads the stack again.
        auto error = x_.errors().check(cookie, {"root stack: restacking a panel", {XCB_WINDOW, XCB_MATCH}});
        ok = ok && !error;
    }
    return ok;
}

}  // namespace loftwing
