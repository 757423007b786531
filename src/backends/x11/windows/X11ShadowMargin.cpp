#include "backends/x11/windows/X11ShadowMargin.h"

#include "backends/x11/connection/XProperty.h"

#include <xcb/xcb.h>

namespace loftwing {

X11ShadowMargin X11ShadowMargin::fromItems(const std::optional<std::vector<std::uint32_t>>& items, int width,
                                           int height) {
    if (!items || items->size() < 4 || width <= 0 || height <= 0) return {};
    const std::vector<std::uint32_t>& v = *items;
    // 64-bit sums: each item may be as large as a cardinal goes.
    if (std::uint64_t{v[0]} + v[1] >= static_cast<std::uint64_t>(width) ||
        std::uint64_t{v[2]} + v[3] >= static_cast<std::uint64_t>(height))
        return {};
    return X11ShadowMargin{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                           static_cast<int>(v[3])};
}

X11ShadowMargin X11ShadowMargin::fromProperty(const XProperty& property, int width, int height) {
    return fromItems(property.longs(XCB_ATOM_CARDINAL), width, height);
}

Rect X11ShadowMargin::visible(const Rect& clientArea) const {
    return Rect(clientArea.x() + left, clientArea.y() + top, clientArea.width() - left - right,
                clientArea.height() - top - bottom);
}

Rect X11ShadowMargin::around(const Rect& visibleArea) const {
    return Rect(visibleArea.x() - left, visibleArea.y() - top, visibleArea.width() + left + right,
                visibleArea.height() + top + bottom);
}

}  // namespace loftwing
