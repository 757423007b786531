#include "platform/Menu.h"

namespace loftwing {

bool Menu::perform(std::size_t index) const {
    if (index >= items.size()) return false;
    // A copy: the action may rebuild the menu it was chosen from.
    const MenuItem item = items[index];
    if (item.isSeparator || !item.enabled || !item.action) return false;
    item.action(item);
    return true;
}

}  // namespace loftwing
