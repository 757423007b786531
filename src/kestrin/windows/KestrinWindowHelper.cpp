#include "kestrin/windows/KestrinWindowHelper.h"

namespace loftwing {

std::optional<Screen> KestrinWindowHelper::activeDisplay(KestrinWindowSlots& windowSlots) {
    const Point mouse = windowSlots.windows.mouseLocation();
    for (const Screen& s : windowSlots.screens.screens())
        if (s.frame.contains(mouse)) return s;
    return windowSlots.screens.mainScreen();
}

void KestrinWindowHelper::centreOnActiveDisplay(KestrinWindowSlots& windowSlots, AppWindow& window) {
    const std::optional<Screen> screen = activeDisplay(windowSlots);
    if (!screen) {
        window.center();
        return;
    }
    const Rect visible = screen->visible();
    const Rect frame = window.frame();
    window.setFrameOrigin({visible.midX() - frame.width() / 2, visible.midY() - frame.height() / 2});
}

void KestrinWindowHelper::bringBack(KestrinWindowSlots& windowSlots, const std::shared_ptr<AppWindow>& window) {
    if (!window->isVisible()) {
        window->setMovesToActiveSpace(true);
        window->makeKeyAndOrderFront();
        windowSlots.mainLoop.post([window] { window->setMovesToActiveSpace(false); });
    } else {
        window->makeKeyAndOrderFront();
    }
    windowSlots.application.activateIgnoringOtherApps();
}

}  // namespace loftwing
