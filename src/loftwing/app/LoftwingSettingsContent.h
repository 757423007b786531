#pragma once

#include "kestrin/menubar/MenuBarPillSettings.h"
#include "kestrin/menubar/MenuBarVisibilitySettings.h"
#include "kestrin/shortcut/KestrinPermissionWatcher.h"
#include "kestrin/shortcut/KestrinShortcutRecorder.h"
#include "kestrin/windows/KestrinSettingsSections.h"
#include "loftwing/app/AppDelegate.h"
#include "loftwing/app/AppShellParts.h"
#include "loftwing/pins/PinnedWindowTracker.h"

#include <memory>
#include <optional>

namespace loftwing {

// Loftwing's own sections of the settings window: the floating copies
// (frame rate, forwarding, all desktops, the desktop's accessibility kept
// on after Loftwing quits), the global shortcut, the three
// permissions, the tray icon's visibility and its pill. Every change is
// pushed into the running copies at once.
class LoftwingSettingsContent : public KestrinSettingsSections,
                                public std::enable_shared_from_this<LoftwingSettingsContent> {
public:
    // The frame rates offered, in order.
    static const std::vector<FormOption>& rateOptions();

    // The recorder takes its key presses from keyMonitor; the shell parts
    // rebuild the icon and change its visibility.
    static std::shared_ptr<LoftwingSettingsContent> create(Runtime& rt, KeyMonitor& keyMonitor,
                                                           PinnedWindowTracker& tracker,
                                                           std::shared_ptr<AppDelegate> delegate, AppShellParts& shell);
    ~LoftwingSettingsContent() override;

    std::vector<FormSection> sections() override;

    // The change handlers, after the value has been stored.
    void captureRateChanged();
    void pinToAllSpacesChanged();

    // The bound settings.
    double captureRate() const;
    void setCaptureRate(double rate);
    bool forwardEvents() const;
    void setForwardEvents(bool on);
    // rememberPinnedWindows; a change goes to the delegate's PinMemory.
    bool rememberPinnedWindows() const;
    void setRememberPinnedWindows(bool on);
    bool pinToAllSpaces() const;
    void setPinToAllSpaces(bool on);
    bool keepDesktopAccessibilityOn() const;
    void setKeepDesktopAccessibilityOn(bool on);

    KestrinShortcutRecorder& recorder() { return *recorder_; }

private:
    LoftwingSettingsContent(Runtime& rt, PinnedWindowTracker& tracker, std::shared_ptr<AppDelegate> delegate,
                            AppShellParts& shell);
    void build(KeyMonitor& keyMonitor);
    FormRow toggleRow(const std::string& text, bool (LoftwingSettingsContent::*get)() const,
                      void (LoftwingSettingsContent::*set)(bool));
    FormSection floatingCopiesSection();
    FormSection shortcutSection();
    FormSection permissionsSection();
    FormRow permissionRow(const std::string& title, const std::shared_ptr<KestrinPermissionWatcher>& watcher,
                          const std::string& grantedText, std::function<void()> request);
    void redraw();

    Runtime& rt_;
    PinnedWindowTracker& tracker_;  // the delegate's, kept alive with it
    std::shared_ptr<AppDelegate> delegate_;
    AppShellParts& shell_;
    std::shared_ptr<KestrinShortcutRecorder> recorder_;
    std::shared_ptr<KestrinPermissionWatcher> accessibility_;
    std::shared_ptr<KestrinPermissionWatcher> screenRecording_;
    std::shared_ptr<KestrinPermissionWatcher> postEvent_;
    std::vector<std::pair<std::shared_ptr<KestrinPermissionWatcher>, KestrinPermissionWatcher::ObserverToken>>
        watcherObservers_;
    std::optional<MenuBarVisibilitySettings> visibility_;
    std::optional<MenuBarPillSettings> pill_;
};

}  // namespace loftwing
