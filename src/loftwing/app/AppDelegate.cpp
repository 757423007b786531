#include "loftwing/app/AppDelegate.h"

#include "kestrin/WhileAlive.h"
#include "kestrin/menubar/KestrinStatusItemVisibility.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/pins/WindowDetector.h"
#include "platform/desktop/EventTap.h"

namespace loftwing {

namespace {
const char* text(bool b) { return b ? "true" : "false"; }
}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(Runtime& rt, OverlayFactory& overlays, AppShellParts& shell) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(rt, overlays, shell));
}

AppDelegate::AppDelegate(Runtime& rt, OverlayFactory& overlays, AppShellParts& shell)
    : rt_(rt),
      shell_(shell),
      tracker_(PinnedWindowTracker::create(rt, overlays)),
      pinMemory_(PinMemory::create(rt, *tracker_)),
      statusMenu_(std::make_unique<StatusItemController>(rt, *tracker_, lastForeignWindow_, shell)) {}

void AppDelegate::applicationDidFinishLaunching() {
    shell_.installApplicationMenu();
    rt_.application.setActivationPolicy(ActivationPolicy::Accessory);

    const bool trusted = rt_.accessibility.isProcessTrusted();
    wplog(rt_.log, [&] { return std::string("Accessibility trusted: ") + text(trusted); });
    promptForAccessibilityOnce(trusted);
    // The two checks are part of the message, so they run only when logging.
    wplog(rt_.log, [&] {
        return std::string("PostEvent access: ") + text(rt_.permissions.preflightPostEventAccess()) +
               "  ListenEvent access: " + text(rt_.permissions.preflightListenEventAccess());
    });

    loadShortcut();
    republishHotkey();
    migrateLegacyPillColorKey();
    createStatusItem();

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    statusItemVisibilityObserver_ = rt_.defaultCenter.addObserver(
        KestrinStatusItemVisibility::didChangeNotification,
        whileAlive(weak, [](AppDelegate& self, const Notification&) { self.applyStatusItemVisibility(); }));
    tracker_->onChange = whileAlive(weak, [](AppDelegate& self) {
        self.pinMemory_->pinsChanged();
        self.updateIcon();
    });
    observeActivations();
    registerHotkey();
    pinMemory_->start();
    screenParametersObserver_ = rt_.defaultCenter.addObserver(
        ApplicationNotification::DidChangeScreenParameters,
        whileAlive(weak, [](AppDelegate& self, const Notification&) { self.updateIcon(); }));
    wplog(rt_.log, "Launched successfully");
}

void AppDelegate::promptForAccessibilityOnce(bool trusted) {
    if (trusted || rt_.defaults.boolForKey(PreferenceKey::didPromptForAccessibilityStableIdentity)) return;
    // Written first, so the prompt is shown at most once whatever happens next.
    rt_.defaults.setBool(PreferenceKey::didPromptForAccessibilityStableIdentity, true);
    (void)rt_.accessibility.isProcessTrustedWithPrompt();
}

void AppDelegate::observeActivations() {
    focusObserver_ = rt_.workspace.notificationCenter().addObserver(
        WorkspaceNotification::DidActivateApplication,
        whileAlive(weak_from_this(), [](AppDelegate& self, const Notification& n) {
            auto app = applicationFrom(n);
            if (!app || app->processIdentifier == self.rt_.system.processIdentifier()) return;
            self.rt_.mainLoop.after(rememberForeignWindowDelay, whileAlive(self.weak_from_this(), [](AppDelegate& me) {
                                        if (auto w = WindowDetector::getFrontmostForeignWindow(me.rt_))
                                            me.lastForeignWindow_ = *w;
                                    }));
        }));
}

void AppDelegate::applicationWillTerminate() {
    if (permissionTimer_) permissionTimer_->invalidate();
    if (auto& tap = rt_.hotkeyTap.eventTap) tap->setEnabled(false);
    focusObserver_.reset();
    pinMemory_->save();
    tracker_->unpinAll(false);  // ending the program: no unpin by the user
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    KestrinStatusItemVisibility::handleReopen(rt_.defaults, rt_.defaultCenter, rt_.system.mainBundle().identifier);
    return true;
}

namespace {
std::string frontLabel(const ForeignWindow& w) { return w.windowTitle.empty() ? w.ownerName : w.windowTitle; }
}  // namespace

AppDelegate::PinChange AppDelegate::togglePinFrontmostWindow() {
    const auto front = WindowDetector::getFrontmostForeignWindow(rt_);

    if (front && tracker_->isPinned(front->windowID)) {
        tracker_->unpin(front->windowID);
        wplog(rt_.log, [&] {
            return "togglePin: Unpinned '" + frontLabel(*front) + "' (wid=" + std::to_string(front->windowID) + ")";
        });
        return {PinChange::Kind::Unpinned, frontLabel(*front)};
    }
    if (tracker_->pinnedWindows().size() == 1) {
        const PinnedWindow only = tracker_->pinnedWindows().front();
        tracker_->unpin(only.windowID);
        wplog(rt_.log, [&] {
            return "togglePin: Unpinned '" + only.displayLabel() + "' (wid=" + std::to_string(only.windowID) + ")";
        });
        return {PinChange::Kind::Unpinned, only.windowTitle.empty() ? only.ownerName : only.windowTitle};
    }
    if (!front) {
        wplog(rt_.log, "togglePin: No foreign window found");
        return {};
    }
    tracker_->pin(*front);
    wplog(rt_.log, [&] {
        return "togglePin: Pinned '" + frontLabel(*front) + "' (wid=" + std::to_string(front->windowID) + ")";
    });
    return {PinChange::Kind::Pinned, frontLabel(*front)};
}

AppDelegate::PinChange AppDelegate::pinFrontmostWindow() {
    const auto front = WindowDetector::getFrontmostForeignWindow(rt_);
    if (!front) {
        wplog(rt_.log, "pinFront: No foreign window found");
        return {};
    }
    if (!tracker_->isPinned(front->windowID)) {
        tracker_->pin(*front);
        wplog(rt_.log, [&] {
            return "pinFront: Pinned '" + frontLabel(*front) + "' (wid=" + std::to_string(front->windowID) + ")";
        });
    }
    return {PinChange::Kind::Pinned, frontLabel(*front)};
}

AppDelegate::PinChange AppDelegate::unpinFrontmostWindow() {
    const auto front = WindowDetector::getFrontmostForeignWindow(rt_);
    if (!front || !tracker_->isPinned(front->windowID)) {
        wplog(rt_.log, "unpinFront: No pinned window in front");
        return {};
    }
    tracker_->unpin(front->windowID);
    wplog(rt_.log, [&] {
        return "unpinFront: Unpinned '" + frontLabel(*front) + "' (wid=" + std::to_string(front->windowID) + ")";
    });
    return {PinChange::Kind::Unpinned, frontLabel(*front)};
}

void AppDelegate::migrateLegacyPillColorKey() {
    if (rt_.defaults.boolForKey(PreferenceKey::didMigratePillColorV2)) return;
    rt_.defaults.removeObjectForKey(PreferenceKey::menuBarPillColor);
    rt_.defaults.setBool(PreferenceKey::didMigratePillColorV2, true);
}

}  // namespace loftwing
