#pragma once

#include "loftwing/app/Runtime.h"
#include "loftwing/pins/ForeignWindow.h"

#include <map>
#include <optional>
#include <set>

namespace loftwing {

// Answers which window of another application is frontmost, and which window
// numbers still exist. Holds no state: each call asks the window server and
// the accessibility interface afresh.
namespace WindowDetector {

// The focused window's accessibility frame agrees with a window-list entry's
// bounds when x, y, width and height each differ by strictly less than this
// many points.
constexpr double focusedFrameTolerance = 2.0;

// The frontmost window of the frontmost application, unless that application
// is this process. Matches the focused window first by title, then by frame
// (within focusedFrameTolerance points), then falls back to the application's
// frontmost ordinary window.
std::optional<ForeignWindow> getFrontmostForeignWindow(Runtime& rt);
// The same, for the frontmost application the caller has asked for already
// (nothing: no application is frontmost), so that one look serves several
// questions.
std::optional<ForeignWindow> getFrontmostForeignWindow(Runtime& rt, const RunningApplication* frontmost);

// While this application is the frontmost one, the bounds of its ordinary
// windows on screen (the settings and About windows); empty otherwise, and
// when it is frontmost without one (the status item's menu open, say).
std::vector<Rect> ownActiveWindowBounds(Runtime& rt);
std::vector<Rect> ownActiveWindowBounds(Runtime& rt, const RunningApplication* frontmost);

// The bounds of the given owners' windows on screen, by number: what a caller
// that wants a few windows' bounds reads, without an entry for every other
// window.
std::map<WindowID, Rect> onScreenBoundsOf(Runtime& rt, const std::set<ProcessID>& owners);

// Every existing window at a non-negative layer, on screen or not; empty when
// the window list cannot be read.
std::set<WindowID> allOnScreenWindowIDs(Runtime& rt);
// The same, of one owner's windows alone: those of allOnScreenWindowIDs that
// the window list gives as the owner's.
std::set<WindowID> windowIDsOf(Runtime& rt, ProcessID owner);

// The ordinary windows (layer 0) of other applications on screen now, front
// to back, each with its application's name ("Unknown" when it has none)
// and its title.
std::vector<ForeignWindow> onScreenForeignWindows(Runtime& rt);

}  // namespace WindowDetector
}  // namespace loftwing
