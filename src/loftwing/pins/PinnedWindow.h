#pragma once

#include "loftwing/pins/ForeignWindow.h"

#include <string>

namespace loftwing {

// A pinned window, with the names it had when it was pinned. Compared by
// window number alone.
struct PinnedWindow {
    WindowID windowID = kNullWindowID;
    ProcessID ownerPID = 0;
    std::string ownerName;
    std::string windowTitle;

    static PinnedWindow from(const ForeignWindow& w) { return {w.windowID, w.ownerPID, w.ownerName, w.windowTitle}; }

    // The owner name alone for an empty title, else "owner — title" with a
    // title of more than 40 user-perceived characters cut to 40 and "…".
    std::string displayLabel() const;

    friend bool operator==(const PinnedWindow& a, const PinnedWindow& b) { return a.windowID == b.windowID; }
};

}  // namespace loftwing

template <>
struct std::hash<loftwing::PinnedWindow> {
    std::size_t operator()(const loftwing::PinnedWindow& w) const noexcept {
        return std::hash<std::uint32_t>{}(w.windowID);
    }
};
