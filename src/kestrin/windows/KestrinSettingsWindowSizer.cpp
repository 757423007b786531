#include "kestrin/windows/KestrinSettingsWindowSizer.h"

#include "kestrin/WhileAlive.h"
#include "kestrin/windows/KestrinSettingsMetrics.h"

#include <algorithm>

namespace loftwing {

std::shared_ptr<KestrinSettingsWindowSizer> KestrinSettingsWindowSizer::init(KestrinWindowSlots& windowSlots,
                                                                             const std::weak_ptr<AppWindow>& window) {
    std::shared_ptr<KestrinSettingsWindowSizer> sizer(new KestrinSettingsWindowSizer(windowSlots, window));
    std::weak_ptr<KestrinSettingsWindowSizer> weak = sizer;
    sizer->displaysObserver_ = windowSlots.defaultCenter.addObserver(
        ApplicationNotification::DidChangeScreenParameters,
        whileAlive(weak, [](KestrinSettingsWindowSizer& self, const Notification&) { self.displaysChanged(); }));
    if (auto w = window.lock()) w->onScreenChanged = whileAlive(weak, &KestrinSettingsWindowSizer::displaysChanged);
    return sizer;
}

KestrinSettingsWindowSizer::~KestrinSettingsWindowSizer() {
    if (auto w = window_.lock()) w->onScreenChanged = nullptr;
}

void KestrinSettingsWindowSizer::displaysChanged() {
    slots_.mainLoop.post(whileAlive(weak_from_this(), &KestrinSettingsWindowSizer::clamp));
}

void KestrinSettingsWindowSizer::clamp() {
    auto window = window_.lock();
    if (!window) return;
    std::optional<Screen> screen = window->screen();
    if (!screen) screen = slots_.screens.mainScreen();
    if (!screen) return;
    const Rect visible = screen->visible();
    const Size fitting = window->fittingSize();
    const double chrome = slots_.windows.titleBarHeight();
    using M = KestrinSettingsMetrics;
    const Size wanted{std::min(std::max(M::screenFraction * visible.width(), M::minimumContentWidth),
                               std::max(fitting.width, M::minimumContentWidth)),
                      std::min(std::max(M::screenFraction * visible.height() - chrome, M::minimumContentHeight),
                               std::max(fitting.height, M::minimumContentHeight))};
    if (window->contentSize() != wanted) window->setContentSize(wanted);

    const Rect frame = window->frame();
    // Left and bottom edges first, so a window larger than the visible
    // frame ends up aligned with its right and top edges.
    const double x = std::min(std::max(frame.minX(), visible.minX()), visible.maxX() - frame.width());
    const double y = std::min(std::max(frame.minY(), visible.minY()), visible.maxY() - frame.height());
    const Rect placed({x, y}, frame.size);
    if (placed != frame) window->setFrame(placed);
}

}  // namespace loftwing
