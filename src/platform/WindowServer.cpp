#include "platform/WindowServer.h"

namespace loftwing {

std::optional<Rect> windowBounds(const Dictionary& entry) {
    const Value* b = find(entry, WindowInfoKey::Bounds);
    if (!b) return std::nullopt;
    auto d = b->doubleDictionary();
    if (!d) return std::nullopt;
    auto get = [&](const char* k) {
        auto it = d->find(k);
        return it == d->end() ? 0.0 : it->second;
    };
    return Rect(get("X"), get("Y"), get("Width"), get("Height"));
}

}  // namespace loftwing
