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

}  // namespace AXScroller
}  // namespace loftwing
