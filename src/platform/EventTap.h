#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace loftwing {

// A key event as the tap sees it: its type, the virtual key code (the
// platform-independent numbering of the ANSI layout's key positions) and the
// modifier flags (Shift 0x20000, Control 0x40000, Option 0x80000, Command
// 0x100000, Caps Lock 0x10000, and others that the shortcut ignores).
struct TapEvent {
    std::uint32_t type = 0;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
};

namespace TapEventType {
constexpr std::uint32_t KeyDown = 10;
constexpr std::uint32_t TapDisabledByTimeout = 0xFFFFFFFE;
constexpr std::uint32_t TapDisabledByUserInput = 0xFFFFFFFF;
}  // namespace TapEventType

enum class TapDisposition { PassOn, Swallow };

// An active key-down tap: while enabled, its callback sees every key-down of
// the session on the main thread and may swallow it.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class EventTapService {
public:
    using Callback = std::function<TapDisposition(const TapEvent&)>;
    virtual ~EventTapService() = default;
    // Nothing when the tap is not permitted.
    virtual std::shared_ptr<EventTap> createKeyDownTap(Callback callback) = 0;
};

}  // namespace loftwing
