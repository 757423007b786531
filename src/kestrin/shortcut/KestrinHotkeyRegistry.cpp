#include "kestrin/shortcut/KestrinHotkeyRegistry.h"

namespace loftwing {

void KestrinHotkeyRegistry::publish(Defaults& defaults, const std::vector<KestrinHotkey>& hotkeys) {
    const std::string text = KestrinHotkey::encodeList(hotkeys);
    defaults.setObject(defaultsKey, Value(Data(text.begin(), text.end())));
}

}  // namespace loftwing
