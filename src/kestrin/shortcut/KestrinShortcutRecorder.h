#pragma once

#include "platform/desktop/EventTap.h"
#include "platform/desktop/KeyMonitor.h"
#include "platform/desktop/SystemInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// The settings row that records a global shortcut, as a view model. It shows
// the current shortcut with a change button (and a clear button when the host
// offers one); after the change button it captures the next key-down that
// reaches the application, checks that it can serve as a global shortcut and
// writes it into the host's bindings. While it records, it switches the
// global key tap off, so that pressing the current shortcut is recorded
// instead of acted on.
class KestrinShortcutRecorder : public std::enable_shared_from_this<KestrinShortcutRecorder> {
public:
    template <class T>
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    struct Configuration {
        std::string label;
        Binding<std::uint16_t> keyCode;
        Binding<std::uint64_t> modifiers;
        std::function<std::string()> displayString;
        KeyNotation notation = KeyNotation::Symbols;  // how the hints name the modifiers
        std::function<void()> onChanged;              // after a new shortcut is in the bindings
        std::function<void()> onClear;                // without it the row has no clear button
        std::shared_ptr<EventTap> eventTapToDisable;
        std::function<void(bool)> onRecordingChanged;
    };

    // One item of the row, which lays its items out horizontally, in order,
    // vertically centred.
    struct Item {
        enum class Kind { Label, FlexibleSpace, Text, Button };
        enum class Colour { Primary, Secondary, Orange };
        enum class Font { Body, Caption };
        Kind kind = Kind::Label;
        std::string text;
        Colour colour = Colour::Primary;
        Font font = Font::Body;
        std::function<void()> action;  // buttons only
    };

    static constexpr std::uint16_t escapeKeyCode = 53;

    // Key-downs are taken from `keyMonitor` while recording.
    static std::shared_ptr<KestrinShortcutRecorder> create(KeyMonitor& keyMonitor, Configuration configuration);
    ~KestrinShortcutRecorder();
    KestrinShortcutRecorder(const KestrinShortcutRecorder&) = delete;
    KestrinShortcutRecorder& operator=(const KestrinShortcutRecorder&) = delete;

    std::vector<Item> layoutItems();
    void startRecording();
    // Also when nothing is being recorded: the tap is enabled and the host told.
    void stopRecording();
    // The host calls this when the row leaves the screen.
    void disappeared() { stopRecording(); }

    const std::string& label() const { return config_.label; }
    bool isRecording() const { return isRecording_; }
    bool needsModifier() const { return needsModifier_; }
    bool isSet() const;

private:
    KestrinShortcutRecorder(KeyMonitor& keyMonitor, Configuration configuration)
        : keyMonitor_(keyMonitor), config_(std::move(configuration)) {}
    void handleKeyPress(const KeyPress& press);
    std::string modifierName(std::uint64_t modifier) const;
    Item button(const std::string& key, const std::string& defaultText, std::function<void()> action) const;

    KeyMonitor& keyMonitor_;
    Configuration config_;
    bool needsModifier_ = false;
    bool isRecording_ = false;
    std::optional<KeyMonitor::Token> localMonitor_;
};

}  // namespace loftwing
