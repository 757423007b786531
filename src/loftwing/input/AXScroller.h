#pragma once

#include "loftwing/app/Runtime.h"

#include <optional>
#include <vector>

namespace loftwing {

// Scrolls a real window through the accessibility interface: finds the
// window's scroll areas, picks the innermost one under the pointer and moves
// its vertical scroll bar. The window is neither activated nor raised. All
// accessibility work runs on one serial queue ("loftwingapp.floating.axprobe"),
// never on the main thread.
namespace AXScroller {

constexpr int maxSearchDepth = 11;     // below the window, which is depth 0
constexpr std::size_t maxAreas = 8;    // per window
constexpr double cacheLifetime = 5.0;  // seconds a search result is reused
constexpr float messagingTimeout = 0.25f;
constexpr double minimumChange = 0.00001;  // changes of the bar's value up to this are not written
// Item views without a scroll bar in their accessibility tree (Qt's lists,
// trees and tables) are scrolled by clicks on their bar's arrow buttons, one
// line each: a wheel line (pointsPerWheelLine points of delta) makes
// arrowClicksPerLine clicks, the lines a notch scrolls in Qt (its default
// wheelScrollLines); at most maxArrowClicks per step.
constexpr double pointsPerWheelLine = 50;
constexpr double arrowClicksPerLine = 3;
constexpr int maxArrowClicks = 300;
// The bar's width where the view's cells do not tell it (Qt's Fusion style).
constexpr double defaultBarWidth = 14;

// Queues one scroll step and returns at once. point: window-server coordinates.
void scroll(Runtime& rt, ProcessID pid, WindowID windowID, double deltaY, Point point);
// Queues the removal of the window's cached areas.
void forget(Runtime& rt, WindowID windowID);
// Queues the diagnostic probe when the axScrollProbe preference is on.
void probe(Runtime& rt, ProcessID pid, WindowID windowID);

// The queue, made on first use (on the main thread).
SerialQueue& queue(Runtime& rt);
// Depth-first, an element before its children: the scroll areas at depths
// 0 to maxSearchDepth below the element, at most maxAreas of them.
void collectScrollAreas(Runtime& rt, const AXElementRef& element, int depth, std::vector<AXElementRef>& into);
// The same walk, also gathering the item views (lists, outlines) that are
// no scroll area into itemViews, whose children are not walked.
void collectScrollAreas(Runtime& rt, const AXElementRef& element, int depth, std::vector<AXElementRef>& into,
                        std::vector<AXElementRef>* itemViews);
// The arrow buttons of an item view's vertical bar, from the view's frame
// and its cells' frames (the bar lies right of the cells, inside a one-pixel
// frame; its arrows are as tall as it is wide); none when the cells fit the
// view, so that no bar is showing.
std::optional<AXScrollerState::ArrowArea> arrowArea(const Rect& view, const std::vector<Rect>& cells);

}  // namespace AXScroller
}  // namespace loftwing
