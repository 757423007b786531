#pragma once

#include <cstdint>
#include <functional>

namespace loftwing {

// A key-down as it reaches this application: the virtual key code and the
// modifier flags, in the same numbering as the key tap's.
struct KeyPress {
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
};

enum class KeyPressDisposition { PassOn, Consume };

// Local key-down monitors: handlers that see each key-down event that reaches
// this application (not those of other applications), on the main thread,
// before any control does, and may consume it.
class KeyMonitor {
public:
    using Token = std::uint64_t;
    using Handler = std::function<KeyPressDisposition(const KeyPress&)>;
    virtual ~KeyMonitor() = default;
    virtual Token addLocalKeyDownMonitor(Handler handler) = 0;
    // A handler may remove its own monitor while it runs.
    virtual void removeMonitor(Token token) = 0;
};

}  // namespace loftwing
