#pragma once

#include "platform/shell/StatusBar.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace loftwing {

// A status item of the simulated status bar: keeps what it was told to show.
class SimStatusItem : public StatusItem {
public:
    explicit SimStatusItem(std::string name) : autosaveName(std::move(name)) {}
    void setImage(const std::optional<StatusImage>& i) override {
        image = i;
        ++imageUpdates;
    }
    void setTitle(const std::string& t) override { title = t; }
    void setToolTip(const std::string& t) override { toolTip = t; }
    void setMenu(std::shared_ptr<Menu> m) override { menu = std::move(m); }

    // Opens the menu as a click does: its owner rebuilds it first. The
    // rows' titles, or nothing without a menu.
    std::vector<std::string> openMenu();
    // Opens the menu and chooses the first row with this title. False when
    // there is none, or it is disabled.
    bool choose(const std::string& title);

    const std::string autosaveName;
    std::optional<StatusImage> image;
    int imageUpdates = 0;
    std::string title = "(unset)";
    std::string toolTip;
    std::shared_ptr<Menu> menu;
    bool removed = false;
};

// The simulated status bar: items are kept in the order made; symbols of
// the set are drawn square at their point size.
class SimStatusBar : public StatusBar {
public:
    std::shared_ptr<StatusItem> createStatusItem(const std::string& autosaveName) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;
    double thickness() override { return barThickness; }
    std::optional<Size> symbolSize(const std::string& symbolName, double pointSize, SymbolWeight weight) override;

    // The item on show (the last one made and not removed), or none.
    SimStatusItem* shown() const;
    std::vector<std::shared_ptr<SimStatusItem>> created;
    std::set<std::string> symbols{"pin", "pin.fill"};
    double barThickness = 24;
    std::function<void()> onCreate;  // called as each item is made
};

}  // namespace loftwing
