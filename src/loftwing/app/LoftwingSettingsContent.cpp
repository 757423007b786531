#include "loftwing/app/LoftwingSettingsContent.h"

#include "kestrin/L10n.h"
#include "kestrin/shortcut/KestrinKeyNotation.h"
#include "loftwing/app/Preferences.h"
#include "loftwing/overlay/WindowOverlay.h"
#include "platform/overlay/InputEvent.h"

namespace loftwing {

namespace {

FormRow caption(const std::string& text) {
    FormRow row;
    row.kind = FormRow::Kind::Caption;
    row.text = L10n::text(text);
    row.joinsPrevious = true;
    return row;
}

// A caption whose looked-up text names keys or values: filled in afterwards.
FormRow caption(const std::string& localisedFormat, const std::vector<L10n::Argument>& arguments) {
    FormRow row;
    row.kind = FormRow::Kind::Caption;
    row.text = L10n::formatText(localisedFormat, arguments);
    row.joinsPrevious = true;
    return row;
}

FormItem::Colour colourOf(KestrinShortcutRecorder::Item::Colour c) {
    switch (c) {
    case KestrinShortcutRecorder::Item::Colour::Secondary: return FormItem::Colour::Secondary;
    case KestrinShortcutRecorder::Item::Colour::Orange: return FormItem::Colour::Orange;
    default: return FormItem::Colour::Primary;
    }
}

FormItem::Kind kindOf(KestrinShortcutRecorder::Item::Kind k) {
    switch (k) {
    case KestrinShortcutRecorder::Item::Kind::FlexibleSpace: return FormItem::Kind::FlexibleSpace;
    case KestrinShortcutRecorder::Item::Kind::Text: return FormItem::Kind::Text;
    case KestrinShortcutRecorder::Item::Kind::Button: return FormItem::Kind::Button;
    default: return FormItem::Kind::Label;
    }
}
}  // namespace

const std::vector<FormOption>& LoftwingSettingsContent::rateOptions() {
    static const std::vector<FormOption> options = {{"0.5 fps", 0.5}, {"1 fps", 1},   {"2 fps", 2},   {"5 fps", 5},
                                                    {"10 fps", 10},   {"15 fps", 15}, {"30 fps", 30}, {"60 fps", 60}};
    return options;
}

LoftwingSettingsContent::LoftwingSettingsContent(Runtime& rt, PinnedWindowTracker& tracker,
                                                 std::shared_ptr<AppDelegate> delegate, AppShellParts& shell)
    : rt_(rt), tracker_(tracker), delegate_(std::move(delegate)), shell_(shell) {}

std::shared_ptr<LoftwingSettingsContent> LoftwingSettingsContent::create(Runtime& rt, KeyMonitor& keyMonitor,
                                                                         PinnedWindowTracker& tracker,
                                                                         std::shared_ptr<AppDelegate> delegate,
                                                                         AppShellParts& shell) {
    std::shared_ptr<LoftwingSettingsContent> content(
        new LoftwingSettingsContent(rt, tracker, std::move(delegate), shell));
    content->build(keyMonitor);
    return content;
}

LoftwingSettingsContent::~LoftwingSettingsContent() {
    for (auto& [watcher, token] : watcherObservers_) watcher->removeGrantedObserver(token);
}

void LoftwingSettingsContent::build(KeyMonitor& keyMonitor) {
    std::weak_ptr<LoftwingSettingsContent> weak = weak_from_this();
    AppDelegate* d = delegate_.get();
    KestrinShortcutRecorder::Configuration config;
    config.label = L10n::text("Fissa o sblocca la finestra");
    config.keyCode = {[d] { return d->shortcutKeyCode(); }, [d](std::uint16_t k) { d->setShortcutKeyCode(k); }};
    config.modifiers = {[d] { return d->shortcutModifiers(); }, [d](std::uint64_t m) { d->setShortcutModifiers(m); }};
    config.displayString = [d] { return d->shortcutDisplayString(); };
    config.notation = rt_.system.keyNotation();
    config.onChanged = [d] { d->saveShortcut(); };
    config.onClear = [weak, d] {
        d->setShortcutKeyCode(0);
        d->setShortcutModifiers(0);
        d->saveShortcut();
        if (auto self = weak.lock()) self->redraw();
    };
    // The tap as it is now: none when it has not been made yet.
    config.eventTapToDisable = rt_.hotkeyTap.eventTap;
    recorder_ = KestrinShortcutRecorder::create(keyMonitor, std::move(config));

    const KestrinPermissionWatcher::Services services{rt_.mainLoop, rt_.defaultCenter, rt_.distributedCenter};
    accessibility_ = KestrinPermissionWatcher::accessibility(services, rt_.accessibility);
    screenRecording_ = KestrinPermissionWatcher::screenRecording(services, rt_.permissions);
    postEvent_ = KestrinPermissionWatcher::postEvent(services, rt_.permissions);
    for (const auto& watcher : {accessibility_, screenRecording_, postEvent_}) {
        const auto token = watcher->observeGranted([weak](bool) {
            if (auto self = weak.lock()) self->redraw();
        });
        watcherObservers_.emplace_back(watcher, token);
    }

    visibility_.emplace(rt_.defaults, rt_.defaultCenter, rt_.system);
    std::weak_ptr<AppDelegate> delegate = delegate_;
    pill_.emplace(rt_.defaults, [delegate] {
        if (auto owner = delegate.lock()) owner->updateIcon();
    });
}

void LoftwingSettingsContent::redraw() {
    if (needsRedraw) needsRedraw();
}

std::vector<FormSection> LoftwingSettingsContent::sections() {
    std::vector<FormSection> out{floatingCopiesSection(), shortcutSection(), permissionsSection()};
    if (auto s = visibility_->section()) out.push_back(*s);
    out.push_back(pill_->section());
    return out;
}

double LoftwingSettingsContent::captureRate() const { return Preferences::captureRateForDisplay(rt_.defaults); }

void LoftwingSettingsContent::setCaptureRate(double rate) {
    if (rate == captureRate()) return;
    rt_.defaults.setDouble(PreferenceKey::captureRate, rate);
    captureRateChanged();
}

void LoftwingSettingsContent::captureRateChanged() {
    for (const auto& [windowID, overlay] : tracker_.overlays()) overlay->applyCaptureRate();
}

bool LoftwingSettingsContent::forwardEvents() const { return Preferences::forwardEvents(rt_.defaults, rt_.system); }

void LoftwingSettingsContent::setForwardEvents(bool on) {
    // Nothing else to do: the copies read the key at every event.
    if (on != forwardEvents()) rt_.defaults.setBool(PreferenceKey::forwardEvents, on);
}

bool LoftwingSettingsContent::pinToAllSpaces() const { return rt_.defaults.boolForKey(PreferenceKey::pinToAllSpaces); }

void LoftwingSettingsContent::setPinToAllSpaces(bool on) {
    if (on == pinToAllSpaces()) return;
    rt_.defaults.setBool(PreferenceKey::pinToAllSpaces, on);
    pinToAllSpacesChanged();
}

void LoftwingSettingsContent::pinToAllSpacesChanged() {
    for (const auto& [windowID, overlay] : tracker_.overlays()) {
        const bool all = rt_.defaults.boolForKey(PreferenceKey::pinToAllSpaces);
        overlay->setCollectionBehavior(WindowOverlay::collectionBehavior(all));
    }
}

bool LoftwingSettingsContent::keepDesktopAccessibilityOn() const {
    return rt_.defaults.boolForKey(PreferenceKey::keepDesktopAccessibilityOn);
}

void LoftwingSettingsContent::setKeepDesktopAccessibilityOn(bool on) {
    // Only stored: the program reads it as it quits, when it would put the
    // desktop's accessibility back.
    if (on != keepDesktopAccessibilityOn()) rt_.defaults.setBool(PreferenceKey::keepDesktopAccessibilityOn, on);
}

bool LoftwingSettingsContent::rememberPinnedWindows() const {
    return rt_.defaults.boolForKey(PreferenceKey::rememberPinnedWindows);
}

void LoftwingSettingsContent::setRememberPinnedWindows(bool on) {
    if (on == rememberPinnedWindows()) return;
    rt_.defaults.setBool(PreferenceKey::rememberPinnedWindows, on);
    delegate_->pinMemory().settingChanged();
}

FormRow LoftwingSettingsContent::toggleRow(const std::string& text, bool (LoftwingSettingsContent::*get)() const,
                                           void (LoftwingSettingsContent::*set)(bool)) {
    std::weak_ptr<LoftwingSettingsContent> weak = weak_from_this();
    FormRow row;
    row.kind = FormRow::Kind::Toggle;
    row.text = L10n::text(text);
    row.isOn = [weak, get] {
        auto self = weak.lock();
        return self && (self.get()->*get)();
    };
    row.setOn = [weak, set](bool on) {
        if (auto self = weak.lock()) (self.get()->*set)(on);
    };
    return row;
}

FormSection LoftwingSettingsContent::floatingCopiesSection() {
    std::weak_ptr<LoftwingSettingsContent> weak = weak_from_this();
    FormRow rate;
    rate.kind = FormRow::Kind::Picker;
    rate.text = L10n::text("Frequenza massima di aggiornamento");
    rate.options = rateOptions();
    rate.selectedValue = [weak] {
        auto self = weak.lock();
        return self ? self->captureRate() : Preferences::defaultCaptureRate;
    };
    rate.select = [weak](double v) {
        if (auto self = weak.lock()) self->setCaptureRate(v);
    };
    const FormRow forward = toggleRow("Interagisci con la finestra flottante", &LoftwingSettingsContent::forwardEvents,
                                      &LoftwingSettingsContent::setForwardEvents);
    const FormRow allSpaces = toggleRow("Mostra su tutte le Scrivanie", &LoftwingSettingsContent::pinToAllSpaces,
                                        &LoftwingSettingsContent::setPinToAllSpaces);
    const FormRow keepAccessibility = toggleRow("Lascia attiva l\u2019accessibilit\u00e0 del desktop",
                                                &LoftwingSettingsContent::keepDesktopAccessibilityOn,
                                                &LoftwingSettingsContent::setKeepDesktopAccessibilityOn);
    const FormRow remember = toggleRow("Ricorda le finestre fissate", &LoftwingSettingsContent::rememberPinnedWindows,
                                       &LoftwingSettingsContent::setRememberPinnedWindows);
    return FormSection{
        L10n::text("Finestre flottanti"),
        {rate,
         caption("La finestra flottante si aggiorna quando cambia il contenuto; una frequenza alta non pesa se "
                 "l\u2019immagine \u00e8 ferma."),
         forward,
         caption(L10n::text("I clic e lo scorrimento vengono inviati alla finestra fissata. Fai clic tenendo premuto "
                            "%@ per passare alla finestra originale. Se disattivata, basta un clic per tornare alla "
                            "finestra originale."),
                 {KestrinKeyNotation::modifierName(rt_.system.keyNotation(), ModifierFlag::Command)}),
         allSpaces, keepAccessibility,
         caption("Resta attiva anche dopo l\u2019uscita di Loftwing, cos\u00ec nelle sessioni successive i programmi "
                 "aperti prima di Loftwing accettano clic e scorrimento dalla finestra flottante."),
         remember,
         caption("Dopo un riavvio, ogni finestra fissata viene fissata di nuovo com\u2019era quando riappare entro "
                 "un minuto.")}};
}

FormSection LoftwingSettingsContent::shortcutSection() {
    std::weak_ptr<KestrinShortcutRecorder> weak = recorder_;
    FormRow row;
    row.kind = FormRow::Kind::Line;
    row.items = [weak] {
        std::vector<FormItem> items;
        auto recorder = weak.lock();
        if (!recorder) return items;
        for (const KestrinShortcutRecorder::Item& i : recorder->layoutItems()) {
            FormItem item{kindOf(i.kind), i.text, colourOf(i.colour),
                          i.font == KestrinShortcutRecorder::Item::Font::Caption ? FormItem::Font::Caption
                                                                                 : FormItem::Font::Body};
            item.action = i.action;
            items.push_back(std::move(item));
        }
        return items;
    };
    row.disappeared = [weak] {
        if (auto recorder = weak.lock()) recorder->disappeared();
    };
    return FormSection{L10n::text("Scorciatoia da tastiera"), {row}};
}

FormRow LoftwingSettingsContent::permissionRow(const std::string& title,
                                               const std::shared_ptr<KestrinPermissionWatcher>& watcher,
                                               const std::string& grantedText, std::function<void()> request) {
    std::weak_ptr<KestrinPermissionWatcher> weak = watcher;
    FormRow row;
    row.kind = FormRow::Kind::Line;
    row.items = [weak, title = L10n::text(title), granted = L10n::text(grantedText), request = std::move(request)] {
        std::vector<FormItem> items{FormItem{FormItem::Kind::Label, title}, FormItem{FormItem::Kind::FlexibleSpace}};
        auto w = weak.lock();
        if (w && w->isGranted()) {
            FormItem label{FormItem::Kind::Text, granted, FormItem::Colour::Green, FormItem::Font::Caption};
            label.symbol = "checkmark.circle.fill";
            items.push_back(label);
        } else {
            FormItem button{FormItem::Kind::Button, L10n::text("Consenti accesso"), FormItem::Colour::Primary,
                            FormItem::Font::Caption};
            button.action = request;
            items.push_back(button);
        }
        return items;
    };
    return row;
}

FormSection LoftwingSettingsContent::permissionsSection() {
    Runtime* rt = &rt_;
    return FormSection{
        L10n::text("Autorizzazioni"),
        {permissionRow("Accessibilit\u00e0", accessibility_, "Autorizzata",
                       [rt] { (void)KestrinPermissionWatcher::promptForAccessibility(rt->accessibility); }),
         caption("Necessaria per usare la scorciatoia da tastiera e portare in primo piano le finestre fissate."),
         permissionRow("Invio di clic e scorrimento", postEvent_, "Autorizzato",
                       [rt] { (void)KestrinPermissionWatcher::promptForPostEvent(rt->permissions); }),
         caption("Necessaria per usare clic e scorrimento sulla finestra flottante senza attivare la finestra "
                 "originale."),
         permissionRow("Registrazione schermo", screenRecording_, "Autorizzata",
                       [rt] {
                           if (!rt->permissions.requestScreenCaptureAccess())
                               KestrinPermissionWatcher::openSettings(rt->workspace,
                                                                      KestrinPermissionWatcher::Pane::screenRecording);
                       }),
         caption("Necessaria per acquisire il contenuto della finestra e mostrarlo in tempo reale.")}};
}

}  // namespace loftwing
