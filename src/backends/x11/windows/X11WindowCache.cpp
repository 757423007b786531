#include "backends/x11/windows/X11WindowCache.h"

#include "backends/x11/connection/XReply.h"

#include <algorithm>

namespace loftwing {

namespace {

// Levels between a client and the root that are followed at most (a frame,
// a wrapper, a container, ...); a deeper client is read afresh each time.
constexpr int kMaxDepth = 8;
constexpr std::uint32_t kClientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr std::uint32_t kAncestorEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

}  // namespace

X11WindowCache::X11WindowCache(XConnection& x, XEventPump& pump) : x_(x), pump_(pump) {
    const xcb_ewmh_connection_t* e = x_.ewmh();
    rootAtoms_ = {e->_NET_CLIENT_LIST_STACKING, e->_NET_CLIENT_LIST, e->_NET_ACTIVE_WINDOW, e->_NET_CURRENT_DESKTOP};
    typeAtom_ = e->_NET_WM_WINDOW_TYPE;
    // Every property X11ClientWindow and X11WindowOwner read.
    clientAtoms_ = {e->_NET_WM_NAME,  XCB_ATOM_WM_NAME,           XCB_ATOM_WM_CLASS,  e->_NET_WM_WINDOW_TYPE,
                    e->_NET_WM_STATE, x_.atoms().wmState,         e->_NET_WM_DESKTOP, x_.atoms().gtkFrameExtents,
                    e->_NET_WM_PID,   XCB_ATOM_WM_CLIENT_MACHINE, e->WM_PROTOCOLS};
    token_ = pump_.addHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
    // Without the root's events nothing could be kept: everything is read afresh then.
    if (!x_.selectRootEvents(kRootEvents)) rootWatched_ = false;
}

X11WindowCache::~X11WindowCache() { pump_.removeHandler(token_); }

bool X11WindowCache::usable() {
    if (!rootWatched_ || !thread_.onOwnThread() || pump_.dispatching() || x_.broken()) return false;
    pump_.catchUp();
    return !x_.broken();
}

XRootState X11WindowCache::rootState() {
    if (!usable()) return x_.rootState();
    if (rootDirty_) {
        // Cleared before the read: a change the read misses comes as an event after it.
        rootDirty_ = false;
        root_ = x_.rootState();
        ++readsSent_;
    }
    return root_;
}

std::uint64_t X11WindowCache::stackGeneration() {
    // Off the main thread, or while events wait behind the one being
    // handed out, nothing can be promised: a generation never seen before.
    if (!usable()) return ++stackGeneration_;
    // The stack depends on every listed client's window type: each is
    // watched before the stack is read, so a later change is told.
    const XRootState root = rootState();
    std::vector<xcb_window_t> unwatched;
    if (root.stacking)
        for (xcb_window_t w : *root.stacking)
            if (!clients_.count(w)) unwatched.push_back(w);
    if (!unwatched.empty()) follow(unwatched);
    return stackGeneration_;
}

std::optional<std::uint64_t> X11WindowCache::generation() {
    if (!usable()) return std::nullopt;
    return generation_;
}

void X11WindowCache::invalidate() {
    ++generation_;
    rootDirty_ = true;
    ++stackGeneration_;
    for (auto& [id, entry] : clients_) {
        entry.dirty = true;
        entry.followed = false;
    }
    holding_.clear();
}

std::vector<X11ClientWindow> X11WindowCache::read(const std::vector<xcb_window_t>& windows) {
    if (!usable()) return X11ClientWindow::read(x_, windows);
    std::vector<xcb_window_t> unfollowed, stale;
    for (xcb_window_t w : windows) {
        auto it = clients_.find(w);
        if (it == clients_.end() || !it->second.followed) unfollowed.push_back(w);
    }
    if (!unfollowed.empty()) follow(unfollowed);
    for (xcb_window_t w : windows) {
        auto it = clients_.find(w);
        if (it == clients_.end() || it->second.dirty || !it->second.followed) stale.push_back(w);
    }
    if (!stale.empty()) refresh(stale);
    std::vector<X11ClientWindow> out;
    out.reserve(windows.size());
    for (xcb_window_t w : windows)
        if (auto it = clients_.find(w); it != clients_.end()) out.push_back(it->second.window);
    return out;
}

void X11WindowCache::refresh(const std::vector<xcb_window_t>& stale) {
    // Marked clean before the read: a change after it comes as an event.
    for (xcb_window_t w : stale)
        if (auto it = clients_.find(w); it != clients_.end() && it->second.followed) it->second.dirty = false;
    std::vector<X11ClientWindow> fresh = X11ClientWindow::read(x_, stale);
    ++readsSent_;
    std::set<xcb_window_t> present;
    for (X11ClientWindow& w : fresh) {
        present.insert(w.id);
        clients_[w.id].window = std::move(w);
    }
    for (xcb_window_t w : stale)
        if (!present.count(w)) forget(w);
}

void X11WindowCache::watch(xcb_window_t window, std::uint32_t mask) {
    // Unchecked: a window destroyed meanwhile answers BadWindow, and its read fails too.
    x_.errors().remember(xcb_change_window_attributes(x_.connection(), window, XCB_CW_EVENT_MASK, &mask),
                         {"window cache: watching a window", {XCB_WINDOW}});
}

void X11WindowCache::follow(const std::vector<xcb_window_t>& clients) {
    xcb_connection_t* c = x_.connection();
    const xcb_window_t root = x_.root();
    // (client, the window whose parent is asked for)
    std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing;
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t client : clients) {
        Entry& entry = clients_[client];
        for (xcb_window_t a : entry.ancestors)
            if (auto h = holding_.find(a); h != holding_.end()) h->second.erase(client);
        entry.ancestors.clear();
        entry.followed = false;
        entry.dirty = true;
        // Watched before anything of it is read, so no change falls in between.
        watch(client, kClientEvents);
        climbing.emplace_back(client, client);
        cookies.push_back(xcb_query_tree(c, client));
    }
    for (int depth = 0; !climbing.empty(); ++depth) {
        ++readsSent_;
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        std::vector<xcb_query_tree_cookie_t> nextCookies;
        for (std::size_t i = 0; i < climbing.size(); ++i) {
            // BadWindow: gone meanwhile; its read finds that out.
            auto up = x_.errors().reply(xcb_query_tree_reply, cookies[i],
                                        {"window cache: a window's parent", {XCB_WINDOW}});
            const auto [client, at] = climbing[i];
            if (!up || up->parent == XCB_WINDOW_NONE) continue;
            Entry& entry = clients_[client];
            if (up->parent == root) {
                entry.followed = true;
                for (xcb_window_t a : entry.ancestors) holding_[a].insert(client);
                continue;
            }
            if (depth + 1 >= kMaxDepth) continue;
            entry.ancestors.push_back(up->parent);
            watch(up->parent, kAncestorEvents);
            next.emplace_back(client, up->parent);
            nextCookies.push_back(xcb_query_tree(c, up->parent));
        }
        climbing = std::move(next);
        cookies = std::move(nextCookies);
    }
}

bool X11WindowCache::readsProperty(xcb_atom_t atom) const {
    return std::find(clientAtoms_.begin(), clientAtoms_.end(), atom) != clientAtoms_.end();
}

void X11WindowCache::changed(xcb_window_t window) {
    ++generation_;
    if (auto it = clients_.find(window); it != clients_.end()) it->second.dirty = true;
    if (auto h = holding_.find(window); h != holding_.end())
        for (xcb_window_t client : h->second)
            if (auto it = clients_.find(client); it != clients_.end()) it->second.dirty = true;
}

void X11WindowCache::forget(xcb_window_t client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) return;
    ++generation_;
    for (xcb_window_t a : it->second.ancestors)
        if (auto h = holding_.find(a); h != holding_.end()) h->second.erase(client);
    clients_.erase(it);
}

void X11WindowCache::refollow(xcb_window_t window) {
    if (auto it = clients_.find(window); it != clients_.end()) it->second.followed = false;
    if (auto h = holding_.find(window); h != holding_.end())
        for (xcb_window_t client : h->second)
            if (auto it = clients_.find(client); it != clients_.end()) it->second.followed = false;
}

void X11WindowCache::propertyChanged(const xcb_property_notify_event_t& e) {
    if (e.window == x_.root()) {
        if (std::find(rootAtoms_.begin(), rootAtoms_.end(), e.atom) == rootAtoms_.end()) return;
        rootDirty_ = true;
        ++generation_;
        if (e.atom == x_.ewmh()->_NET_CLIENT_LIST) ++stackGeneration_;
    } else if (readsProperty(e.atom)) {
        if (auto it = clients_.find(e.window); it != clients_.end()) {
            it->second.dirty = true;
            ++generation_;
            if (e.atom == typeAtom_) ++stackGeneration_;
        }
    }
}

void X11WindowCache::handleEvent(const xcb_generic_event_t& event) {
    const xcb_window_t root = x_.root();
    const auto structural = [&](const auto& e) {
        if (e.event == root) ++stackGeneration_;
        changed(e.window);
    };
    switch (event.response_type & 0x7f) {
    case 0: {
        // A window's events not selected for another reason than its being
        // gone: some changes may never be told, so everything is read again.
        const auto& e = reinterpret_cast<const xcb_generic_error_t&>(event);
        if (e.major_code == XCB_CHANGE_WINDOW_ATTRIBUTES && e.error_code != XCB_WINDOW) invalidate();
        return;
    }
    case XCB_PROPERTY_NOTIFY: propertyChanged(reinterpret_cast<const xcb_property_notify_event_t&>(event)); return;
    // A window moved, was mapped or unmapped; seen on the root, the stack changed.
    case XCB_CONFIGURE_NOTIFY: structural(reinterpret_cast<const xcb_configure_notify_event_t&>(event)); return;
    case XCB_MAP_NOTIFY: structural(reinterpret_cast<const xcb_map_notify_event_t&>(event)); return;
    case XCB_UNMAP_NOTIFY: structural(reinterpret_cast<const xcb_unmap_notify_event_t&>(event)); return;
    case XCB_GRAVITY_NOTIFY: changed(reinterpret_cast<const xcb_gravity_notify_event_t&>(event).window); return;
    case XCB_REPARENT_NOTIFY: {
        // The chain of ancestors changed: followed again at the next read.
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (e.event == root) ++stackGeneration_;
        changed(e.window);
        refollow(e.window);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.event == root) ++stackGeneration_;
        changed(e.window);
        refollow(e.window);
        holding_.erase(e.window);
        forget(e.window);
        return;
    }
    case XCB_CREATE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY: ++stackGeneration_; return;
    default: return;
    }
}

}  // namespace loftwing
