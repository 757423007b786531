#pragma once

#include "backends/kde/windows/KdeWindowSource.h"
#include "backends/linux/atspi/AtspiWindowFrames.h"
#include "platform/base/ThreadAffinity.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace loftwing {

// Plasma's windows in the accessibility tree (AT-SPI), for the copy's
// clicks and wheel. On Wayland a program reports its elements' extents
// asked for in screen coordinates relative to its window's surface, since it
// knows no other place: a window's AT-SPI frame stands at 0,0 with the
// window's size, and a point of the screen becomes a point of that surface
// by taking the window's place away (surfacePoint). KWin's windows carry no
// decoration of the compositor's here (a decoration would move the surface
// inside the window's frame by its border); a client-side shadow is part of
// the surface as AT-SPI reports it.
//
// inWindowFrame may be called from the accessibility queue as well as the
// main thread: it reads a copy of the windows' pids, titles and places that
// the main thread keeps, under a lock of its own.
class KdeAccessibleWindows : public AtspiWindowFrames {
public:
    explicit KdeAccessibleWindows(KdeWindowSource& source);
    ~KdeAccessibleWindows() override;
    KdeAccessibleWindows(const KdeAccessibleWindows&) = delete;
    KdeAccessibleWindows& operator=(const KdeAccessibleWindows&) = delete;

    void setInWindowTree(AtspiTree* tree) { tree_ = tree; }
    AtspiTree* inWindowTree() const override { return tree_; }
    AXElementRef inWindowFrame(ProcessID pid, WindowID window) override;

    // The point of the screen (the compositor's coordinates) as the
    // window's program reports it to AT-SPI; nothing for a window not listed.
    std::optional<Point> surfacePoint(WindowID window, Point screenPoint) const;

private:
    struct Known {
        ProcessID pid = 0;
        std::string title;
        Rect geometry;
    };
    void windowsChanged();

    KdeWindowSource& source_;
    AtspiTree* tree_ = nullptr;
    KdeWindowSource::Token token_ = 0;
    mutable std::mutex mutex_;
    std::map<WindowID, Known> known_;  // under mutex_
};

}  // namespace loftwing
