#include "backends/sim/shell/SimKeyMonitor.h"

#include <vector>

namespace loftwing {

KeyMonitor::Token SimKeyMonitor::addLocalKeyDownMonitor(Handler handler) {
    const Token t = next_++;
    monitors_[t] = std::make_shared<Handler>(std::move(handler));
    return t;
}

void SimKeyMonitor::removeMonitor(Token token) { monitors_.erase(token); }

bool SimKeyMonitor::keyDown(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    // Handlers may add or remove monitors; a monitor removed before its turn is skipped.
    std::vector<Token> order;
    for (const auto& [t, h] : monitors_) order.push_back(t);
    for (Token t : order) {
        auto it = monitors_.find(t);
        if (it == monitors_.end()) continue;
        auto handler = it->second;
        if ((*handler)(KeyPress{keyCode, modifierFlags}) == KeyPressDisposition::Consume) return false;
    }
    return true;
}

}  // namespace loftwing
