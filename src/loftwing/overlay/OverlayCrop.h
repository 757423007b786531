#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"

#include <functional>
#include <optional>
#include <string>

namespace loftwing {

// The part of its window a floating copy shows. The region is a rectangle in
// the window's own coordinates: points from the top-left corner of the
// window as the window list bounds it, y downwards. None: the whole window.
//
// The region belongs to the window, not to the screen: when the window
// moves, the region moves with it; when the window shrinks, the region stays
// as it was set and only the part of it still inside the window is shown
// (visiblePart), so that it comes back whole when the window grows again. A
// region with nothing of it inside the window shows nothing new (the copy
// pauses over its last picture).
//
// Each change is posted on the notification center given at creation as
// didChangeNotification, with user info {"window": the window number,
// "crop": describe(region)}, "crop" left out for the whole window; the copy
// itself is told at once, through onChange, before the post. Main loop only.
class OverlayCrop {
public:
    static constexpr const char* didChangeNotification = "LoftwingOverlayCropDidChange";
    // A region narrower or lower than this (in points) is not usable.
    static constexpr double minimumSide = 8;

    OverlayCrop(NotificationCenter& center, WindowID windowID) : center_(center), windowID_(windowID) {}
    OverlayCrop(const OverlayCrop&) = delete;
    OverlayCrop& operator=(const OverlayCrop&) = delete;

    const std::optional<Rect>& region() const { return region_; }
    bool isCropped() const { return region_.has_value(); }

    // Shows only that region of the window. False, and nothing changes, for
    // a region that is not usable (usable) or the region already shown.
    bool set(const Rect& region);
    // Shows the whole window again; false when it already did.
    bool clear();

    // Whether a rectangle can be a region: finite numbers, an origin inside
    // the window's coordinates (not negative) and both sides at least
    // minimumSide. Whether it lies inside the window now does not matter.
    static bool usable(const Rect& region);
    // The part of the region inside a window of that size; the whole window
    // without a region; none when nothing of the region is inside.
    static std::optional<Rect> visiblePart(const std::optional<Rect>& region, Size windowSize);
    // {"x", "y", "width", "height"}, numbers.
    static Dictionary describe(const Rect& region);
    // "X,Y,W,H", as the command takes it: whole numbers without a point,
    // others in the shortest decimal form that reads back the same.
    static std::string text(const Rect& region);
    // A region from "X,Y,W,H", four whole numbers in decimal (no sign, no
    // spaces); none when the text is anything else or the region is not
    // usable.
    static std::optional<Rect> parse(const std::string& text);
    // The region a describe() dictionary gives back; none when a member is
    // missing or not a number, or the rectangle is not usable.
    static std::optional<Rect> fromDescription(const Value& description);

    // Runs after every change, before it is posted.
    std::function<void()> onChange;

private:
    void changed();

    NotificationCenter& center_;
    const WindowID windowID_;
    std::optional<Rect> region_;
};

}  // namespace loftwing
