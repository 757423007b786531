#pragma once

#include "kestrin/windows/KestrinSettingsSections.h"
#include "kestrin/windows/KestrinWindowSlots.h"

#include <functional>
#include <memory>
#include <string>

namespace loftwing {

// The settings window's host: the application's sections, then a "Generali"
// section with the launch-at-login switch (when asked for) and an
// "Informazioni" section with the version, in a grouped form with a "Fine"
// button under it, in one titled window per process.
class KestrinSettingsView : public std::enable_shared_from_this<KestrinSettingsView> {
public:
    using AppSettings = std::function<std::shared_ptr<KestrinSettingsSections>()>;

    // Opens the settings window, or shows the one the process has again (the
    // arguments are then not used). The window's content is capped by
    // KestrinSettingsMetrics, the window centred on the screen under the
    // pointer and its form scrolled to the top.
    static void showWindow(KestrinWindowSlots& windowSlots, const std::string& appName, bool showsLaunchAtLogin,
                           const AppSettings& appSettings);

    // The whole form, as the window shows it.
    Form form();
    bool launchAtLogin() const { return launchAtLogin_; }
    // The toggle's change: applied to the login item; when that fails the
    // toggle goes back to the item's real state.
    void setLaunchAtLogin(bool on);
    // The version row's text: the application's version, or "—".
    std::string versionText() const;

private:
    KestrinSettingsView(KestrinWindowSlots& windowSlots, std::string appName, bool showsLaunchAtLogin,
                        std::shared_ptr<KestrinSettingsSections> content);
    // Takes the focus off every control and scrolls the form to its top.
    static void apply(AppWindow& window);
    static void scrollToTop(KestrinWindowSlots& windowSlots, const std::shared_ptr<AppWindow>& window);

    KestrinWindowSlots& slots_;
    const std::string appName_;
    const bool showsLaunchAtLogin_;
    std::shared_ptr<KestrinSettingsSections> content_;
    bool launchAtLogin_ = false;
};

}  // namespace loftwing
