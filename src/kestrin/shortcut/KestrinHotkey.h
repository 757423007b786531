#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loftwing {

// A published global shortcut: what it does, its key and modifiers, and where
// it is meant to be active.
struct KestrinHotkey {
    enum class ActiveContext { anywhere, browser };

    std::string actionTitle;
    std::uint16_t keyCode = 0;
    std::uint64_t modifiers = 0;  // AppKit modifier-flag bit layout
    ActiveContext activeContext = ActiveContext::anywhere;

    friend bool operator==(const KestrinHotkey&, const KestrinHotkey&) = default;

    static std::string contextText(ActiveContext c);
    static std::optional<ActiveContext> contextFromText(const std::string& text);

    // Compact JSON array of records, keys in the order actionTitle, keyCode,
    // modifiers, activeContext.
    static std::string encodeList(const std::vector<KestrinHotkey>& list);
    // Strict reading of the same form: any missing key, wrong type, key code
    // outside 0-65535 or unknown context rejects the whole document.
    static std::optional<std::vector<KestrinHotkey>> decodeList(const std::string& json);
};

}  // namespace loftwing

template <>
struct std::hash<loftwing::KestrinHotkey> {
    std::size_t operator()(const loftwing::KestrinHotkey& h) const noexcept;
};
