#include "platform/desktop/WindowServer.h"

#include "platform/desktop/WindowListEntry.h"

namespace loftwing {

std::optional<std::vector<WindowListEntry>> WindowServer::windowList(std::uint32_t options, WindowID relativeTo) {
    return WindowListEntry::readList(copyWindowInfo(options, relativeTo));
}

std::optional<std::vector<WindowListEntry>> WindowServer::windowListOfOwner(std::uint32_t options, ProcessID owner) {
    return WindowListEntry::readList(copyWindowInfoOfOwner(options, owner));
}

std::optional<Rect> windowBounds(const Dictionary& entry) {
    const Value* b = find(entry, WindowInfoKey::Bounds);
    const Dictionary* d = b ? b->dictionaryValue() : nullptr;
    if (!d) return std::nullopt;
    // Read in place: every value must be a number, and a missing key is 0.
    double x = 0, y = 0, width = 0, height = 0;
    for (const auto& [key, value] : *d) {
        const auto n = value.numberValue();
        if (!n) return std::nullopt;
        if (key == "X") x = *n;
        else if (key == "Y") y = *n;
        else if (key == "Width") width = *n;
        else if (key == "Height") height = *n;
    }
    return Rect(x, y, width, height);
}

}  // namespace loftwing
