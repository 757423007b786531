#pragma once

#include "kestrin/shortcut/KestrinHotkey.h"
#include "platform/base/Defaults.h"

#include <vector>

namespace loftwing {

// Publishes the application's registered shortcuts into its preferences under
// "KestrinRegisteredHotkeys", as the bytes of their compact JSON list.
class KestrinHotkeyRegistry {
public:
    static constexpr const char* defaultsKey = "KestrinRegisteredHotkeys";
    static void publish(Defaults& defaults, const std::vector<KestrinHotkey>& hotkeys);
};

}  // namespace loftwing
