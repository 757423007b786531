#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace loftwing {

// A key event as the tap sees it: its type, the virtual key code (the
// platform-independent numbering of the ANSI layout's key positions) and the
// modifier flags (ModifierFlag: Shift, Control, Option, Command, and others
// that the shortcut ignores, such as Caps Lock).
struct TapEvent {
    std::uint32_t type = 0;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
};

// The types a tap's callback may be handed, in the numbering of CGEventType
// (kCGEventNull = 0, kCGEventKeyDown = 10 ...); the mouse types share
// EventType's numbers.
namespace TapEventType {
constexpr std::uint32_t Null = 0;
constexpr std::uint32_t KeyDown = 10;
constexpr std::uint32_t KeyUp = 11;
constexpr std::uint32_t FlagsChanged = 12;
constexpr std::uint32_t TapDisabledByTimeout = 0xFFFFFFFE;
constexpr std::uint32_t TapDisabledByUserInput = 0xFFFFFFFF;
}  // namespace TapEventType

enum class TapDisposition { PassOn, Swallow };

// The key and modifier bits that a tap's callback currently matches. A tap
// that sees every key-down ignores it; a tap that can only receive the keys it
// asked for beforehand (a key grab) asks for exactly this one.
struct TapShortcut {
    std::int64_t keyCode = 0;
    std::uint64_t modifiers = 0;  // Shift, Control, Option and Command bits only
    bool isSet() const { return keyCode != 0 || modifiers != 0; }
    bool operator==(const TapShortcut&) const = default;
};

// An active key-down tap: while enabled, its callback sees the key-downs of
// the session on the main thread and may swallow them.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // The shortcut its callback matches has changed; a tap that receives only
    // the keys it asked for reads the new one and asks for it instead.
    virtual void watchedShortcutChanged() = 0;
};

class EventTapService {
public:
    using Callback = std::function<TapDisposition(const TapEvent&)>;
    using WatchedShortcut = std::function<TapShortcut()>;
    virtual ~EventTapService() = default;
    // A new tap, not yet enabled; nothing when the tap is not permitted, or
    // when a tap that receives only the keys it asked for cannot have all of
    // them now (another program holds the shortcut).
    // `watched` tells, whenever asked, which shortcut the callback matches.
    virtual std::shared_ptr<EventTap> createKeyDownTap(Callback callback, WatchedShortcut watched) = 0;
};

}  // namespace loftwing
