#pragma once

#include "backends/linux/shell/TrayStatusItem.h"
#include "platform/shell/StatusBar.h"

#include <memory>
#include <vector>

namespace loftwing {

// The desktop's system tray as the status bar. Its symbols are our own
// (PinGlyph); its thickness is the height of the slot the tray gave our
// icon, or a common panel's 24 pixels before it gave one.
class TrayStatusBar : public StatusBar {
public:
    static constexpr double defaultThickness = 24;

    std::shared_ptr<StatusItem> createStatusItem(const std::string& autosaveName) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;
    double thickness() override;
    std::optional<Size> symbolSize(const std::string& symbolName, double pointSize, SymbolWeight weight) override;

    // The item on show, or none.
    TrayStatusItem* shown() const;

private:
    std::vector<std::weak_ptr<TrayStatusItem>> items_;
};

}  // namespace loftwing
