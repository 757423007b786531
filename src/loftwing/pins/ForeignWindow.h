#pragma once

#include "platform/desktop/WindowServer.h"

#include <functional>
#include <string>

namespace loftwing {

// A window of another application. Records with the same window number are
// the same window, whatever their other fields say.
struct ForeignWindow {
    WindowID windowID = kNullWindowID;
    ProcessID ownerPID = 0;
    std::string ownerName;    // "Unknown" when the application has no name
    std::string windowTitle;  // empty when the window list carries no name

    friend bool operator==(const ForeignWindow& a, const ForeignWindow& b) { return a.windowID == b.windowID; }
};

}  // namespace loftwing

template <>
struct std::hash<loftwing::ForeignWindow> {
    std::size_t operator()(const loftwing::ForeignWindow& w) const noexcept {
        return std::hash<std::uint32_t>{}(w.windowID);
    }
};
