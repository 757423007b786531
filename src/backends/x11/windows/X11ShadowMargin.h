#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace loftwing {

class XProperty;

// The transparent margin a client draws around its own window for a shadow,
// announced in _GTK_FRAME_EXTENTS (CARDINAL[4]: left, right, top, bottom).
// GTK 3 draws one around a window with its own title bar under a compositing
// window manager, which then adds no decoration: what the user sees as the
// window is the client area less this margin; the margin itself is shadow,
// mostly transparent, and a press there starts a resize. The property goes
// back to zeros when the window is maximised or tiled.
//
// A property of fewer than four cardinals, or a margin that would leave no
// visible area, counts as none: the whole client area is the window then.
// Items past the fourth are not read.
struct X11ShadowMargin {
    int left = 0, right = 0, top = 0, bottom = 0;

    // The margin of a window of that size (its client area, in pixels).
    static X11ShadowMargin fromItems(const std::optional<std::vector<std::uint32_t>>& items, int width, int height);
    static X11ShadowMargin fromProperty(const XProperty& property, int width, int height);

    bool none() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // The visible part of a client area (X coordinates, y down).
    Rect visible(const Rect& clientArea) const;
    // The whole client area around a visible part.
    Rect around(const Rect& visibleArea) const;

    friend bool operator==(const X11ShadowMargin&, const X11ShadowMargin&) = default;
};

}  // namespace loftwing
