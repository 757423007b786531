#include "kestrin/windows/KestrinSettingsView.h"

#include "kestrin/L10n.h"
#include "kestrin/windows/KestrinSettingsMetrics.h"
#include "kestrin/windows/KestrinSettingsWindowSizer.h"
#include "kestrin/windows/KestrinWindowHelper.h"

namespace loftwing {

KestrinSettingsView::KestrinSettingsView(KestrinWindowSlots& windowSlots, std::string appName, bool showsLaunchAtLogin,
                                         std::shared_ptr<KestrinSettingsSections> content)
    : slots_(windowSlots),
      appName_(std::move(appName)),
      showsLaunchAtLogin_(showsLaunchAtLogin),
      content_(std::move(content)) {
    launchAtLogin_ = slots_.loginItem && slots_.loginItem->isEnabled();
}

void KestrinSettingsView::showWindow(KestrinWindowSlots& windowSlots, const std::string& appName,
                                     bool showsLaunchAtLogin, const AppSettings& appSettings) {
    if (windowSlots.settingsWindow) {
        if (windowSlots.settingsSizer) windowSlots.settingsSizer->clamp();
        KestrinWindowHelper::bringBack(windowSlots, windowSlots.settingsWindow);
        return;
    }
    std::shared_ptr<KestrinSettingsView> view(
        new KestrinSettingsView(windowSlots, appName, showsLaunchAtLogin, appSettings ? appSettings() : nullptr));
    std::shared_ptr<AppWindow> window = windowSlots.windows.makeFormWindow(view->form());
    if (view->content_) {
        std::weak_ptr<AppWindow> weakWindow = window;
        view->content_->needsRedraw = [weakWindow] {
            if (auto w = weakWindow.lock()) w->refresh();
        };
    }
    const Size fitting = window->fittingSize();
    const Size size = KestrinSettingsMetrics::contentSize(fitting, KestrinWindowHelper::activeDisplay(windowSlots),
                                                          windowSlots.windows.titleBarHeight());
    window->setTitle(L10n::format("%@ \u2014 Impostazioni", {appName}));
    window->setContentSize(size);
    KestrinWindowHelper::centreOnActiveDisplay(windowSlots, *window);
    window->makeKeyAndOrderFront();
    windowSlots.application.activateIgnoringOtherApps();
    scrollToTop(windowSlots, window);

    windowSlots.settingsWindow = window;
    windowSlots.settingsView = view;
    windowSlots.settingsSizer = KestrinSettingsWindowSizer::init(windowSlots, window);
}

Form KestrinSettingsView::form() {
    Form f;
    if (content_) f.sections = content_->sections();
    std::weak_ptr<KestrinSettingsView> weak = weak_from_this();
    if (showsLaunchAtLogin_) {
        FormRow toggle;
        toggle.kind = FormRow::Kind::Toggle;
        toggle.text = L10n::text("Apri all\u2019accesso");
        toggle.isOn = [weak] {
            auto self = weak.lock();
            return self && self->launchAtLogin_;
        };
        toggle.setOn = [weak](bool on) {
            if (auto self = weak.lock()) self->setLaunchAtLogin(on);
        };
        f.sections.push_back(FormSection{L10n::text("Generali"), {toggle}});
    }
    FormRow version;
    version.kind = FormRow::Kind::Line;
    version.items = [weak] {
        auto self = weak.lock();
        FormItem value{FormItem::Kind::Text, self ? self->versionText() : "\u2014", FormItem::Colour::Secondary};
        value.monospacedDigits = true;
        return std::vector<FormItem>{FormItem{FormItem::Kind::Label, L10n::text("Versione")},
                                     FormItem{FormItem::Kind::FlexibleSpace}, value};
    };
    f.sections.push_back(FormSection{L10n::text("Informazioni"), {version}});
    f.doneButton = L10n::text("Fine");
    return f;
}

void KestrinSettingsView::setLaunchAtLogin(bool on) {
    if (on == launchAtLogin_) return;
    launchAtLogin_ = on;
    std::string error;  // not shown: the toggle showing the real state says enough
    const bool done = slots_.loginItem &&
                      (on ? slots_.loginItem->registerItem(error) : slots_.loginItem->unregisterItem(error));
    if (!done) launchAtLogin_ = slots_.loginItem && slots_.loginItem->isEnabled();
}

std::string KestrinSettingsView::versionText() const {
    const std::string version = slots_.system.mainBundle().shortVersion;
    return version.empty() ? "\u2014" : version;
}

void KestrinSettingsView::apply(AppWindow& window) {
    window.clearFocus();
    window.scrollToTop();
}

void KestrinSettingsView::scrollToTop(KestrinWindowSlots& windowSlots, const std::shared_ptr<AppWindow>& window) {
    // Layout may settle over the first moments; the form is put back at its
    // top after each.
    for (double delay : KestrinSettingsMetrics::scrollSettleDelays)
        windowSlots.mainLoop.after(delay, [window] { apply(*window); });
}

}  // namespace loftwing
