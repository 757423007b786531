#pragma once

#include "kestrin/windows/KestrinWindowSlots.h"

#include <memory>
#include <optional>

namespace loftwing {

// Keeps the settings window within its limits and inside the visible frame
// of its screen when the displays change (a screen added, removed or given
// another size) or the window moves to another screen.
class KestrinSettingsWindowSizer : public std::enable_shared_from_this<KestrinSettingsWindowSizer> {
public:
    static std::shared_ptr<KestrinSettingsWindowSizer> init(KestrinWindowSlots& windowSlots,
                                                            const std::weak_ptr<AppWindow>& window);
    ~KestrinSettingsWindowSizer();
    KestrinSettingsWindowSizer(const KestrinSettingsWindowSizer&) = delete;
    KestrinSettingsWindowSizer& operator=(const KestrinSettingsWindowSizer&) = delete;

    // Shrinks (or grows) the content to the caps of the window's screen and
    // pulls the window back inside that screen's visible frame.
    void clamp();
    // Re-clamps on the main queue, while the sizer still exists.
    void displaysChanged();

private:
    KestrinSettingsWindowSizer(KestrinWindowSlots& windowSlots, std::weak_ptr<AppWindow> window)
        : slots_(windowSlots), window_(std::move(window)) {}

    KestrinWindowSlots& slots_;
    std::weak_ptr<AppWindow> window_;
    NotificationCenter::Token displaysObserver_;
};

}  // namespace loftwing
