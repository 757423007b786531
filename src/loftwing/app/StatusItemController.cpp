#include "loftwing/app/StatusItemController.h"

#include "kestrin/L10n.h"
#include "kestrin/menubar/KestrinMenuBarPill.h"
#include "kestrin/menubar/KestrinStatusItemVisibility.h"
#include "loftwing/commands/GraphemeText.h"
#include "loftwing/overlay/OverlayInputNotice.h"
#include "loftwing/pins/WindowDetector.h"

#include <algorithm>
#include <cctype>

namespace loftwing {

namespace {

// The platform's red, as the tinted icon shows it.
constexpr Color kSystemRed{1.0, 59.0 / 255, 48.0 / 255, 1};

MenuItem row(std::string title, MenuItem::Action action, KeyEquivalent key = {}) {
    MenuItem item;
    item.title = std::move(title);
    item.action = std::move(action);
    item.keyEquivalent = std::move(key);
    return item;
}

MenuItem disabledRow(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

}  // namespace

StatusItemController::StatusItemController(Runtime& rt, PinnedWindowTracker& tracker,
                                           const std::optional<ForeignWindow>& lastForeignWindow, AppShellParts& shell)
    : rt_(rt), tracker_(tracker), lastForeignWindow_(lastForeignWindow), shell_(shell) {}

StatusItemController::~StatusItemController() {
    if (menu_) menu_->needsUpdate = nullptr;
    if (menu_) menu_->removeAllItems();
    if (statusItem_ && rt_.statusBar) rt_.statusBar->removeStatusItem(statusItem_);
}

bool StatusItemController::isVisible() const {
    return KestrinStatusItemVisibility::isVisible(rt_.defaults, rt_.system.mainBundle().identifier);
}

void StatusItemController::createStatusItem() {
    if (!isVisible() || !rt_.statusBar) return;
    statusItem_ = rt_.statusBar->createStatusItem(autosaveName);
    updateIcon();
    menu_ = std::make_shared<Menu>();
    menu_->needsUpdate = [this](Menu& menu) { menuNeedsUpdate(menu); };
    statusItem_->setMenu(menu_);
}

void StatusItemController::applyStatusItemVisibility() {
    const bool visible = isVisible();
    if (!visible && statusItem_) {
        menu_->needsUpdate = nullptr;
        rt_.statusBar->removeStatusItem(statusItem_);
        statusItem_.reset();
        menu_.reset();
    } else if (visible && !statusItem_) {
        createStatusItem();
    }
}

void StatusItemController::updateIcon() {
    if (!statusItem_) return;
    const std::size_t n = tracker_.pinnedWindows().size();
    statusItem_->setImage(KestrinMenuBarPill::icon(*rt_.statusBar, rt_.defaults, n > 0 ? "pin.fill" : "pin",
                                                   iconPointSize, SymbolWeight::Semibold, kSystemRed, appName));
    statusItem_->setTitle("");
    statusItem_->setToolTip(
        n == 0 ? std::string(appName)
               : L10n::format("%@ \u2014 %d finestre fissate", {std::string(appName), static_cast<std::int64_t>(n)}));
}

MenuItem StatusItemController::toggleItem() {
    std::optional<ForeignWindow> w = WindowDetector::getFrontmostForeignWindow(rt_);
    if (!w) w = lastForeignWindow_;
    if (!w) return disabledRow(L10n::text("Nessuna finestra da fissare"));
    const std::string& name = w->windowTitle.empty() ? w->ownerName : w->windowTitle;
    const std::string title = L10n::format(tracker_.isPinned(w->windowID) ? "Sblocca \u00ab%@\u00bb"
                                                                          : "Fissa \u00ab%@\u00bb",
                                           {GraphemeText::truncated(name, maxToggleNameCharacters)});
    MenuItem item = row(title, [this](const MenuItem& sender) { toggleFrontmost(sender); });
    item.representedObject = *w;
    return item;
}

void StatusItemController::menuNeedsUpdate(Menu& menu) {
    menu.removeAllItems();
    menu.addItem(
        row(L10n::format("Informazioni su %@", {std::string(appName)}), [this](const MenuItem&) { openAbout(); }));
    menu.addItem(row(L10n::text("Controlla aggiornamenti"), [this](const MenuItem&) { openUpdatesPage(); }));
    menu.addItem(MenuItem::separator());
    menu.addItem(toggleItem());

    if (!tracker_.pinnedWindows().empty()) {
        // Plain code-point order of the canonical forms: the same on every
        // system and in every language.
        std::vector<std::pair<std::string, PinnedWindow>> sorted;
        for (const PinnedWindow& p : tracker_.pinnedWindows())
            sorted.emplace_back(GraphemeText::canonical(p.displayLabel()), p);
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        menu.addItem(MenuItem::separator());
        menu.addItem(disabledRow(L10n::text("Finestre fissate")));
        for (const auto& [label, p] : sorted) {
            // A window that takes no input through its copy says why, as its copy does.
            std::string title = "  " + p.displayLabel();
            if (tracker_.inputRefusal(p.windowID)) title += " \u2014 " + L10n::text(OverlayInputNotice::text);
            MenuItem item = row(title, [this](const MenuItem& sender) { unpinMenuItem(sender); });
            item.representedObject = p.windowID;
            item.checked = true;
            menu.addItem(std::move(item));
        }
        // A copy that lets clicks through takes none itself: here is where
        // its clicks come back.
        for (const auto& [label, p] : sorted) {
            const auto copy = tracker_.overlayFor(p.windowID);
            if (!copy || !copy->options().clickThrough()) continue;
            MenuItem item = row(L10n::format("Riattiva i clic su \u00ab%@\u00bb", {p.displayLabel()}),
                                [this](const MenuItem& sender) { takeClicksAgain(sender); });
            item.representedObject = p.windowID;
            menu.addItem(std::move(item));
        }
        menu.addItem(MenuItem::separator());
        menu.addItem(row(L10n::text("Sblocca tutte"), [this](const MenuItem&) { unpinAllAction(); }));
    }

    menu.addItem(MenuItem::separator());
    menu.addItem(row(L10n::text("Impostazioni\u2026"), [this](const MenuItem&) { openSettings(); }, {","}));
    menu.addItem(MenuItem::separator());
    menu.addItem(row(L10n::format("Esci da %@", {std::string(appName)}), [this](const MenuItem&) { quit(); }, {"q"}));
}

void StatusItemController::openAbout() { shell_.showAboutWindow(); }

std::string StatusItemController::updatesURL(const std::string& host) {
    // A host name (letters, digits, dots, dashes), optionally with a port.
    const bool valid = !host.empty() && host.front() != '.' && host.front() != '-' &&
                       std::all_of(host.begin(), host.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == ':'; });
    return valid ? "https://" + host + "/loftwing-finestra-flottante-mac/" : std::string();
}

void StatusItemController::openUpdatesPage() {
    const std::string url = updatesURL(rt_.system.mainBundle().updatesHost);
    if (!url.empty()) rt_.workspace.openURL(url);
}

void StatusItemController::toggleFrontmost(const MenuItem& sender) {
    const auto* w = std::any_cast<ForeignWindow>(&sender.representedObject);
    if (!w) return;
    if (tracker_.isPinned(w->windowID)) tracker_.unpin(w->windowID);
    else tracker_.pin(*w);
}

void StatusItemController::unpinMenuItem(const MenuItem& sender) {
    if (const auto* id = std::any_cast<WindowID>(&sender.representedObject)) tracker_.unpin(*id);
}

void StatusItemController::takeClicksAgain(const MenuItem& sender) {
    const auto* id = std::any_cast<WindowID>(&sender.representedObject);
    if (!id) return;
    if (auto copy = tracker_.overlayFor(*id)) copy->options().setClickThrough(false);
}

void StatusItemController::unpinAllAction() { tracker_.unpinAll(); }

void StatusItemController::openSettings() { shell_.showSettingsWindow(); }

void StatusItemController::quit() {
    // Ending the program is no unpin by the user: the remembered pins stay.
    tracker_.unpinAll(false);
    rt_.application.terminate();
}

}  // namespace loftwing
