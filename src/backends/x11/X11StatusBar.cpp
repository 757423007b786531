#include "backends/x11/X11StatusBar.h"

#include "backends/x11/PinGlyph.h"

#include <algorithm>

namespace loftwing {

std::shared_ptr<StatusItem> X11StatusBar::createStatusItem(const std::string&) {
    // The tray keeps no places by name: the name has nothing to name here.
    auto item = std::make_shared<X11StatusItem>();
    std::erase_if(items_, [](const auto& w) { return w.expired(); });
    items_.push_back(item);
    return item;
}

void X11StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
    if (auto* ours = dynamic_cast<X11StatusItem*>(item.get())) ours->remove();
    std::erase_if(items_, [&](const auto& w) { return w.expired() || w.lock() == item; });
}

double X11StatusBar::thickness() {
    if (X11StatusItem* item = shown()) {
        const QRect slot = item->trayIcon().geometry();
        if (slot.height() > 0) return slot.height();
    }
    return defaultThickness;
}

std::optional<Size> X11StatusBar::symbolSize(const std::string& symbolName, double pointSize, SymbolWeight) {
    if (!PinGlyph::knows(symbolName)) return std::nullopt;
    return PinGlyph::size(pointSize);
}

X11StatusItem* X11StatusBar::shown() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (auto item = it->lock()) return item.get();
    return nullptr;
}

}  // namespace loftwing
