#include "platform/NotificationCenter.h"

namespace loftwing {

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Handler handler) {
    Token t = next_++;
    observers_[t] = Observer{name, std::make_shared<Handler>(std::move(handler))};
    return t;
}

void NotificationCenter::removeObserver(Token token) { observers_.erase(token); }

void NotificationCenter::post(Notification notification) {
    auto shared = std::make_shared<const Notification>(std::move(notification));
    for (const auto& [token, obs] : observers_) {
        if (obs.name != shared->name) continue;
        std::weak_ptr<Handler> weak = obs.handler;  // dropped when the observer is removed
        loop_.post([weak, shared] {
            if (auto h = weak.lock()) (*h)(*shared);
        });
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& [t, o] : observers_) n += o.name == name;
    return n;
}

}  // namespace loftwing
