#include "backends/sim/shell/SimStatusBar.h"

#include <algorithm>

namespace loftwing {

std::vector<std::string> SimStatusItem::openMenu() {
    std::vector<std::string> titles;
    if (!menu) return titles;
    if (menu->needsUpdate) menu->needsUpdate(*menu);
    for (const MenuItem& item : menu->items) titles.push_back(item.isSeparator ? "---" : item.title);
    return titles;
}

bool SimStatusItem::choose(const std::string& wanted) {
    openMenu();
    if (!menu) return false;
    for (std::size_t i = 0; i < menu->items.size(); ++i)
        if (!menu->items[i].isSeparator && menu->items[i].title == wanted) return menu->perform(i);
    return false;
}

std::shared_ptr<StatusItem> SimStatusBar::createStatusItem(const std::string& autosaveName) {
    if (onCreate) onCreate();
    auto item = std::make_shared<SimStatusItem>(autosaveName);
    created.push_back(item);
    return item;
}

void SimStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    for (auto& c : created)
        if (c == item) c->removed = true;
}

std::optional<Size> SimStatusBar::symbolSize(const std::string& symbolName, double pointSize, SymbolWeight) {
    if (!symbols.count(symbolName)) return std::nullopt;
    return Size{pointSize, pointSize};
}

SimStatusItem* SimStatusBar::shown() const {
    auto it = std::find_if(created.rbegin(), created.rend(), [](const auto& c) { return !c->removed; });
    return it == created.rend() ? nullptr : it->get();
}

}  // namespace loftwing
