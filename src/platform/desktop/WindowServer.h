#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace loftwing {

using WindowID = std::uint32_t;  // 0 is no window
using ProcessID = std::int32_t;
constexpr WindowID kNullWindowID = 0;

// Options of the window-list query. The three combinations used:
//   IncludingWindow (8) with a window number: only that window's entry;
//   ExcludeDesktopElements (16): every window, on screen or not;
//   OnScreenOnly | ExcludeDesktopElements (17): the on-screen windows, front to back.
namespace WindowListOption {
constexpr std::uint32_t OnScreenOnly = 1;
constexpr std::uint32_t IncludingWindow = 8;
constexpr std::uint32_t ExcludeDesktopElements = 16;
}  // namespace WindowListOption

// Keys of a window-list entry.
namespace WindowInfoKey {
constexpr const char* Number = "kCGWindowNumber";
constexpr const char* OwnerPID = "kCGWindowOwnerPID";
constexpr const char* Name = "kCGWindowName";
constexpr const char* Layer = "kCGWindowLayer";
constexpr const char* Bounds = "kCGWindowBounds";
// Boolean: the window is shown (mapped, not minimised, on the current desktop).
constexpr const char* IsOnscreen = "kCGWindowIsOnscreen";
// Boolean, where the backend can tell: the window's program answers the
// window manager. Absent: unknown, taken as answering.
constexpr const char* IsResponding = "kLoftwingWindowIsResponding";
// String, in the entry of a window that is not on screen, where the backend
// can tell why: one of the WindowOffscreenCause values.
constexpr const char* OffscreenCause = "kLoftwingWindowOffscreenCause";
}  // namespace WindowInfoKey

// Why a window is not on screen (WindowInfoKey::OffscreenCause).
namespace WindowOffscreenCause {
constexpr const char* Minimised = "minimised";
constexpr const char* OnAnotherDesktop = "on another desktop";
constexpr const char* Unmapped = "unmapped";
}  // namespace WindowOffscreenCause

enum class WindowLevelKey { Normal, Floating };

struct WindowListEntry;

class WindowServer {
public:
    virtual ~WindowServer() = default;
    // An array of dictionaries, normally; nothing when the list cannot be read.
    // Callers check the shape themselves.
    virtual std::optional<Value> copyWindowInfo(std::uint32_t options, WindowID relativeTo) = 0;
    // The entries of copyWindowInfo(options, kNullWindowID) whose owner pid
    // is owner, in the same order: what a caller interested in one
    // application's windows reads, without an entry for every other window.
    virtual std::optional<Value> copyWindowInfoOfOwner(std::uint32_t options, ProcessID owner) = 0;
    // The same lists read by WindowListEntry's rules: nothing where the list
    // could not be read or is not an array of dictionaries. What the callers
    // ask at every tick; a backend that keeps its windows typed answers
    // without building the dictionaries, the others read them.
    virtual std::optional<std::vector<WindowListEntry>> windowList(std::uint32_t options, WindowID relativeTo);
    virtual std::optional<std::vector<WindowListEntry>> windowListOfOwner(std::uint32_t options, ProcessID owner);
    virtual int windowLevelForKey(WindowLevelKey key) = 0;
};

// The bounds rule, the same at every call site: the entry's bounds value read
// as a dictionary of numbers; "X", "Y", "Width", "Height", a missing key being
// 0. A missing or differently typed bounds value gives nothing.
std::optional<Rect> windowBounds(const Dictionary& entry);

}  // namespace loftwing
