#pragma once

#include "loftwing/app/Runtime.h"

namespace loftwing {

// Bridges window numbers and accessibility elements: finds the element of an
// application whose frame agrees (within windowFrameTolerance points) with the
// window-list entry of a window number, and raises that window.
namespace WindowLevelManager {

// An element's accessibility frame shows a window-list entry when x, y, width
// and height each differ from the entry's bounds by strictly less than this
// many points.
constexpr double windowFrameTolerance = 5.0;

// The accessibility element of that window in that process, or nothing.
AXElementRef axWindow(Runtime& rt, ProcessID pid, WindowID windowID);

// Raises that window within its application and, when activate is true,
// activates the application.
void raiseWindow(Runtime& rt, ProcessID pid, WindowID windowID, bool activate);

}  // namespace WindowLevelManager
}  // namespace loftwing
