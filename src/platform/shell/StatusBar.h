#pragma once

#include "platform/base/Geometry.h"
#include "platform/shell/Menu.h"
#include "platform/shell/StatusImage.h"

#include <memory>
#include <optional>
#include <string>

namespace loftwing {

// One icon in the system's status bar (the panel's tray): an image, a title,
// a tooltip and a menu that opens on a click.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // None: the item shows no image.
    virtual void setImage(const std::optional<StatusImage>& image) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    // The menu opened by a click; its `needsUpdate` runs before each opening.
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
};

// The system's status bar: where status items are made and removed, and the
// facts an item's image is made to fit.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    // A new item of variable length; `autosaveName` keeps its place across runs.
    virtual std::shared_ptr<StatusItem> createStatusItem(const std::string& autosaveName) = 0;
    virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;
    // The bar's height, in points.
    virtual double thickness() = 0;
    // The size of a symbol of the platform's symbol set drawn at this point
    // size; none when the set has no symbol of that name.
    virtual std::optional<Size> symbolSize(const std::string& symbolName, double pointSize, SymbolWeight weight) = 0;
};

}  // namespace loftwing
