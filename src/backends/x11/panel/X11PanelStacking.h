#pragma once

#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelWindow.h"
#include "backends/x11/windows/X11RootStack.h"
#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <optional>

namespace loftwing {

// Where a panel's window stands: ordered in or out, in front or behind, its
// level and so its band, the desktop it belongs to, and from all of these
// whether it is mapped and where it goes in the root's stack.
//
// - Why unmanaged: a managed "above" window goes under an active full-screen
//   window, and the copy may stand over a full-screen application. An
//   override-redirect window stays above everything the window manager
//   stacks, never takes the input focus (a click on it leaves
//   _NET_ACTIVE_WINDOW as it was), and shows on no taskbar or pager.
// - Levels: at or above the normal level (0) the panel stands above the
//   application windows (full-screen ones included) and below other
//   clients' menus, tooltips, notifications and docks (X11RootStack has the
//   rule); below it, beneath every other window, or off the screen while a
//   compositing manager runs. orderFront puts it above our other front
//   panels when it comes forward and leaves it where it is when it is in
//   place already, so a reassertion sends nothing and never takes the top
//   from another program; orderBack puts it behind the other windows of its
//   band.
// - Desktops: an unmanaged window shows on every desktop. Without
//   CanJoinAllSpaces the panel belongs to the desktop that was current when
//   it came on screen and is unmapped while another desktop is current;
//   isOrderedIn() still answers true then, as for a window on another Space.
//
// Main thread only.
class X11PanelStacking {
public:
    X11PanelStacking(X11PanelFactory& factory, const X11PanelWindow& window);
    X11PanelStacking(const X11PanelStacking&) = delete;
    X11PanelStacking& operator=(const X11PanelStacking&) = delete;

    // Ordered front or back (and not out since).
    bool isOrderedIn() const { return orderedIn_; }
    // Ordered in, on the current desktop, and not behind while a compositing
    // manager runs. Inline: the drawing of each new frame asks.
    bool isMapped() const { return mapped_; }
    int level() const { return level_; }
    bool isInFrontBand() const { return level_ >= kNormalLevel; }
    std::uint32_t collectionBehavior() const { return behavior_; }
    // The desktop the panel belongs to while it does not join all of them.
    std::optional<std::uint32_t> homeDesktop() const { return homeDesktop_; }

    void setLevel(int level);
    void orderFront();
    void orderBack();
    void orderOut();
    void setCollectionBehavior(std::uint32_t behavior);
    // _NET_CURRENT_DESKTOP changed.
    void desktopChanged();

private:
    static constexpr int kNormalLevel = 0;

    // Takes the desktop that is current now as the panel's own, when it
    // comes on screen without joining all of them.
    void takeHomeDesktop();
    // Maps or unmaps the window as the state asks; true when it mapped it
    // now (and stacked it).
    bool updateMapping();
    // In front of the windows of the panel's band, in the given order among
    // our other panels of that band.
    void stackFront(X11RootStack::Order order);
    void stackBack();
    void stackBottom();

    X11PanelFactory& factory_;
    const X11PanelWindow& window_;
    int level_ = kNormalLevel;
    bool orderedIn_ = false;
    bool front_ = true;  // the last order was to the front
    bool mapped_ = false;
    std::uint32_t behavior_ = 0;
    std::optional<std::uint32_t> homeDesktop_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
