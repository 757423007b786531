#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Value.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// One entry of the window list with its fields read once, by the rules every
// caller shares. A field that is missing, of another type or out of range is
// nothing here; what nothing means is the caller's decision (the detector
// skips an entry without a layer, but takes a nameless one as untitled).
struct WindowListEntry {
    std::optional<WindowID> number;     // a number that fits an unsigned 32-bit integer
    std::optional<ProcessID> ownerPID;  // a number that fits a signed 32-bit integer
    std::optional<std::int64_t> layer;  // an integral number; 0 is ordinary application windows
    std::optional<std::string> name;    // a string
    std::optional<Rect> bounds;         // by the bounds rule (windowBounds)
    // Booleans (a stored boolean, or a number that is exactly 0 or 1) and a
    // string, where the backend tells them (see WindowInfoKey).
    std::optional<bool> isOnscreen;
    std::optional<std::string> offscreenCause;
    std::optional<bool> isResponding;

    static WindowListEntry read(const Dictionary& entry);
    // The entry as the window list's dictionary, with the fields it has:
    // read() gives it back.
    Dictionary dictionary() const;
    // Every entry, front to back, when the list is an array of dictionaries;
    // nothing for a list that could not be read or has another shape.
    static std::optional<std::vector<WindowListEntry>> readList(const std::optional<Value>& list);
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

}  // namespace loftwing
