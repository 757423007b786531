#pragma once

#include "platform/desktop/KeyMonitor.h"

#include <map>
#include <memory>

namespace loftwing {

// Simulated local key monitors: keyDown() stands for a key-down reaching this
// application; the monitors see it in the order they were added, and the
// first that consumes it keeps it from the application's controls.
class SimKeyMonitor : public KeyMonitor {
public:
    Token addLocalKeyDownMonitor(Handler handler) override;
    void removeMonitor(Token token) override;

    // True when the key-down reached the application's controls.
    bool keyDown(std::uint16_t keyCode, std::uint64_t modifierFlags);
    std::size_t monitorCount() const { return monitors_.size(); }

private:
    Token next_ = 1;
    std::map<Token, std::shared_ptr<Handler>> monitors_;
};

}  // namespace loftwing
