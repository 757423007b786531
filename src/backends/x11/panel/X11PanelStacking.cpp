#include "backends/x11/panel/X11PanelStacking.h"

#include "backends/x11/connection/XReply.h"
#include "backends/x11/panel/X11Panel.h"
#include "platform/overlay/Panel.h"

namespace loftwing {

X11PanelStacking::X11PanelStacking(X11PanelFactory& factory, const X11PanelWindow& window)
    : factory_(factory), window_(window) {}

void X11PanelStacking::setLevel(int level) {
    thread_.assertOnOwnThread();
    const bool bandChanged = (level >= kNormalLevel) != isInFrontBand();
    level_ = level;
    // A panel that changes band comes in front of the windows of its new one.
    if (bandChanged && mapped_) stackFront(X11RootStack::Order::Top);
}

void X11PanelStacking::takeHomeDesktop() {
    if (!orderedIn_ && !(behavior_ & CollectionBehavior::CanJoinAllSpaces)) homeDesktop_ = factory_.currentDesktop();
}

void X11PanelStacking::orderFront() {
    thread_.assertOnOwnThread();
    takeHomeDesktop();
    // A panel that was behind or away comes above our other panels; one in
    // front already keeps its place among them.
    const bool comesForward = !front_ || !mapped_;
    orderedIn_ = true;
    front_ = true;
    if (!updateMapping() && mapped_) stackFront(comesForward ? X11RootStack::Order::Top : X11RootStack::Order::Keep);
}

void X11PanelStacking::orderBack() {
    thread_.assertOnOwnThread();
    takeHomeDesktop();
    orderedIn_ = true;
    front_ = false;
    if (!updateMapping() && mapped_) stackBack();
}

void X11PanelStacking::orderOut() {
    thread_.assertOnOwnThread();
    orderedIn_ = false;
    updateMapping();
}

void X11PanelStacking::setCollectionBehavior(std::uint32_t behavior) {
    thread_.assertOnOwnThread();
    const bool wasAll = behavior_ & CollectionBehavior::CanJoinAllSpaces;
    behavior_ = behavior;
    const bool all = behavior_ & CollectionBehavior::CanJoinAllSpaces;
    if (wasAll && !all && orderedIn_) homeDesktop_ = factory_.currentDesktop();
    updateMapping();
}

void X11PanelStacking::desktopChanged() {
    thread_.assertOnOwnThread();
    updateMapping();
}

bool X11PanelStacking::updateMapping() {
    const xcb_window_t window = window_.id();
    if (window == XCB_WINDOW_NONE) return false;
    const auto current = factory_.currentDesktop();
    const bool onThisDesktop = (behavior_ & CollectionBehavior::CanJoinAllSpaces) || !homeDesktop_ || !current ||
                               *homeDesktop_ == *current;
    // A compositing manager may paint an override-redirect window above
    // every managed one whatever their stacking (Mutter keeps them in a
    // group of their own on top), so a panel behind the other windows is
    // taken off the screen there; it still counts as ordered in.
    const bool behind = !front_ && !isInFrontBand();
    const bool show = orderedIn_ && onThisDesktop && !(behind && factory_.compositingManagerRuns());
    if (show == mapped_) return false;
    xcb_connection_t* c = factory_.connection().connection();
    mapped_ = show;
    if (show) {
        xcb_map_window(c, window);
        if (front_) stackFront(X11RootStack::Order::Top);
        else stackBack();
    } else {
        xcb_unmap_window(c, window);
    }
    factory_.connection().flush();
    return show;
}

void X11PanelStacking::stackFront(X11RootStack::Order order) {
    if (!isInFrontBand()) {
        stackBottom();
        return;
    }
    X11RootStack& stack = factory_.rootStack();
    auto ours = [this](xcb_window_t w) { return factory_.roleOf(w); };
    // A sibling destroyed between the reading and the move fails the move:
    // read again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto entries = stack.read(ours);
        if (entries.empty()) break;
        const auto moves = X11RootStack::placeInFront(entries, window_.id(), order);
        if (moves.empty() || stack.apply(moves)) break;
    }
    factory_.drainSoon();
}

void X11PanelStacking::stackBottom() {
    // Just beneath the lowest window that is not one of our panels behind
    // the others.
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = window_.id();
    auto tree = x.errors().reply(xcb_query_tree_reply, xcb_query_tree(c, x.root()), {"panel: the root's children"});
    factory_.drainSoon();
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    std::uint32_t values[2] = {0, XCB_STACK_MODE_BELOW};
    for (int i = 0; i < n; ++i) {
        auto p = factory_.panelFor(children[i]);
        if (children[i] == window || (p && p->isMapped() && !p->isInFrontBand())) continue;
        values[0] = children[i];
        // BadWindow, BadMatch: the sibling was destroyed meanwhile; the next reassertion places the panel again.
        x.errors().remember(xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                                 values),
                            {"panel: stacking beneath the lowest window", {XCB_WINDOW, XCB_MATCH}});
        x.flush();
        return;
    }
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &values[1]);
    x.flush();
}

void X11PanelStacking::stackBack() {
    if (!isInFrontBand()) {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(factory_.connection().connection(), window_.id(), XCB_CONFIG_WINDOW_STACK_MODE, &below);
        factory_.connection().flush();
        return;
    }
    // Behind our other front panels, still above the application windows.
    stackFront(X11RootStack::Order::Bottom);
}

}  // namespace loftwing
