#include "loftwing/app/LoftwingWindows.h"

#include "kestrin/windows/KestrinAboutView.h"
#include "kestrin/windows/KestrinSettingsView.h"
#include "loftwing/app/LoftwingSettingsContent.h"

namespace loftwing {

void LoftwingWindows::showSettings() {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    KestrinSettingsView::showWindow(*slots_, "Loftwing", true, [&, delegate] {
        return LoftwingSettingsContent::create(delegate->runtime(), keyMonitor_, delegate->tracker(), delegate, shell_);
    });
}

void LoftwingWindows::showAbout() { KestrinAboutView::showWindow(*slots_, "Loftwing"); }

}  // namespace loftwing
