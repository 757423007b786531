#include "kestrin/windows/KestrinAboutView.h"

#include "kestrin/L10n.h"
#include "kestrin/windows/KestrinWindowHelper.h"

namespace loftwing {

std::string KestrinAboutView::version(SystemInfo& system) {
    const std::string v = system.mainBundle().shortVersion;
    return v.empty() ? "1.0" : v;
}

AboutContent KestrinAboutView::content(SystemInfo& system, const std::string& appName) {
    return AboutContent{appName, L10n::text("Versione ") + version(system), L10n::text("Realizzato per Marrowby"),
                        L10n::text("Una finestra flottante ridimensionabile per le tue app."), L10n::text("Chiudi")};
}

void KestrinAboutView::showWindow(KestrinWindowSlots& windowSlots, const std::string& appName) {
    if (windowSlots.aboutWindow) {
        KestrinWindowHelper::bringBack(windowSlots, windowSlots.aboutWindow);
        return;
    }
    std::shared_ptr<AppWindow> window = windowSlots.windows.makeAboutWindow(content(windowSlots.system, appName));
    window->setTitle(L10n::format("Informazioni su %@", {appName}));
    window->setContentSize(window->fittingSize());
    KestrinWindowHelper::centreOnActiveDisplay(windowSlots, *window);
    window->makeKeyAndOrderFront();
    windowSlots.application.activateIgnoringOtherApps();
    windowSlots.aboutWindow = window;
}

}  // namespace loftwing
