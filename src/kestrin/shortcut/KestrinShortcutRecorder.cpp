#include "kestrin/shortcut/KestrinShortcutRecorder.h"

#include "kestrin/L10n.h"
#include "kestrin/WhileAlive.h"
#include "kestrin/shortcut/KestrinKeyNotation.h"
#include "kestrin/shortcut/KestrinShortcutPanel.h"
#include "platform/overlay/InputEvent.h"

namespace loftwing {

namespace {
constexpr std::uint64_t kControlOptionCommand = ModifierFlag::Control | ModifierFlag::Option | ModifierFlag::Command;
}  // namespace

std::shared_ptr<KestrinShortcutRecorder> KestrinShortcutRecorder::create(KeyMonitor& keyMonitor,
                                                                         Configuration configuration) {
    return std::shared_ptr<KestrinShortcutRecorder>(new KestrinShortcutRecorder(keyMonitor, std::move(configuration)));
}

KestrinShortcutRecorder::~KestrinShortcutRecorder() {
    // A row destroyed while recording must not leave its monitor eating every
    // key of the application, nor the global shortcut switched off.
    if (localMonitor_) keyMonitor_.removeMonitor(*localMonitor_);
    if (isRecording_ && config_.eventTapToDisable) config_.eventTapToDisable->setEnabled(true);
}

bool KestrinShortcutRecorder::isSet() const { return config_.keyCode.get() != 0 || config_.modifiers.get() != 0; }

KestrinShortcutRecorder::Item KestrinShortcutRecorder::button(const std::string& key, const std::string& defaultText,
                                                              std::function<void()> action) const {
    return Item{Item::Kind::Button, L10n::string(key, defaultText), Item::Colour::Primary, Item::Font::Caption,
                std::move(action)};
}

std::string KestrinShortcutRecorder::modifierName(std::uint64_t modifier) const {
    return KestrinKeyNotation::modifierName(config_.notation, modifier);
}

std::vector<KestrinShortcutRecorder::Item> KestrinShortcutRecorder::layoutItems() {
    std::weak_ptr<KestrinShortcutRecorder> weak = weak_from_this();
    std::vector<Item> items;
    items.push_back(Item{Item::Kind::Label, config_.label});
    items.push_back(Item{Item::Kind::FlexibleSpace});
    if (!isRecording_) {
        items.push_back(Item{Item::Kind::Text, config_.displayString(), Item::Colour::Secondary, Item::Font::Caption});
        if (config_.onClear && isSet()) {
            items.push_back(button("shortcut.clear", "Rimuovi",
                                   whileAlive(weak, [](KestrinShortcutRecorder& self) { self.config_.onClear(); })));
        }
        items.push_back(
            button("shortcut.change", "Modifica\u2026", whileAlive(weak, &KestrinShortcutRecorder::startRecording)));
    } else {
        items.push_back(
            Item{Item::Kind::Text,
                 needsModifier_
                     ? L10n::format("shortcut.needs_modifier", "Tieni premuto %@, %@ o %@, oppure premi un tasto F",
                                    {modifierName(ModifierFlag::Command), modifierName(ModifierFlag::Control),
                                     modifierName(ModifierFlag::Option)})
                     : L10n::string("shortcut.press", "Premi la scorciatoia\u2026"),
                 Item::Colour::Orange, Item::Font::Caption});
        items.push_back(
            button("shortcut.cancel", "Annulla", whileAlive(weak, &KestrinShortcutRecorder::stopRecording)));
    }
    return items;
}

void KestrinShortcutRecorder::startRecording() {
    if (config_.eventTapToDisable) config_.eventTapToDisable->setEnabled(false);
    isRecording_ = true;
    needsModifier_ = false;
    if (config_.onRecordingChanged) config_.onRecordingChanged(true);
    // A second start (not offered by the row) replaces the monitor, never stacks one.
    if (localMonitor_) keyMonitor_.removeMonitor(*localMonitor_);
    // A recorder that is gone passes every key on (the value-initialised disposition).
    localMonitor_ = keyMonitor_.addLocalKeyDownMonitor(
        whileAlive(weak_from_this(), [](KestrinShortcutRecorder& self, const KeyPress& press) {
            self.handleKeyPress(press);
            return KeyPressDisposition::Consume;
        }));
}

void KestrinShortcutRecorder::handleKeyPress(const KeyPress& press) {
    if (press.keyCode == escapeKeyCode) {
        stopRecording();
        return;
    }
    const bool functionKey = KestrinShortcutPanel::functionKeyCodes().count(press.keyCode) != 0;
    if (!functionKey && (press.modifierFlags & kControlOptionCommand) == 0) {
        needsModifier_ = true;
        return;
    }
    config_.keyCode.set(press.keyCode);
    config_.modifiers.set(press.modifierFlags & ModifierFlag::ShiftControlOptionCommand);
    if (config_.onChanged) config_.onChanged();
    stopRecording();
}

void KestrinShortcutRecorder::stopRecording() {
    if (localMonitor_) {
        keyMonitor_.removeMonitor(*localMonitor_);
        localMonitor_.reset();
    }
    isRecording_ = false;
    needsModifier_ = false;
    if (config_.eventTapToDisable) config_.eventTapToDisable->setEnabled(true);
    if (config_.onRecordingChanged) config_.onRecordingChanged(false);
}

}  // namespace loftwing
