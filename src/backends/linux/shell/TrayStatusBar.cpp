#include "backends/linux/shell/TrayStatusBar.h"

#include "backends/linux/shell/PinGlyph.h"

#include <algorithm>

namespace loftwing {

std::shared_ptr<StatusItem> TrayStatusBar::createStatusItem(const std::string&) {
    // The tray keeps no places by name: the name has nothing to name here.
    auto item = std::make_shared<TrayStatusItem>();
    std::erase_if(items_, [](const auto& w) { return w.expired(); });
    items_.push_back(item);
    return item;
}

void TrayStatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (auto* ours = dynamic_cast<TrayStatusItem*>(item.get())) ours->remove();
    std::erase_if(items_, [&](const auto& w) { return w.expired() || w.lock() == item; });
}

double TrayStatusBar::thickness() {
    if (TrayStatusItem* item = shown()) {
        const QRect slot = item->trayIcon().geometry();
        if (slot.height() > 0) return slot.height();
    }
    return defaultThickness;
}

std::optional<Size> TrayStatusBar::symbolSize(const std::string& symbolName, double pointSize, SymbolWeight) {
    if (!PinGlyph::knows(symbolName)) return std::nullopt;
    return PinGlyph::size(pointSize);
}

TrayStatusItem* TrayStatusBar::shown() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (auto item = it->lock()) return item.get();
    return nullptr;
}

}  // namespace loftwing
