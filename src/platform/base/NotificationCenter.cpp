#include "platform/base/NotificationCenter.h"

#include <utility>

namespace loftwing {

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Handler handler) {
    const std::uint64_t id = observers_->next++;
    observers_->byId[id] = Observer{name, std::make_shared<Handler>(std::move(handler))};
    return Token(observers_, id);
}

void NotificationCenter::post(Notification notification) {
    auto shared = std::make_shared<const Notification>(std::move(notification));
    for (const auto& [id, obs] : observers_->byId) {
        if (obs.name != shared->name) continue;
        std::weak_ptr<Handler> weak = obs.handler;  // dropped when the observer is removed
        loop_.post([weak, shared] {
            if (auto h = weak.lock()) (*h)(*shared);
        });
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& [id, o] : observers_->byId) n += o.name == name;
    return n;
}

NotificationCenter::Token::Token(Token&& other) noexcept
    : observers_(std::move(other.observers_)), id_(std::exchange(other.id_, 0)) {}

NotificationCenter::Token& NotificationCenter::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        reset();
        observers_ = std::move(other.observers_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void NotificationCenter::Token::reset() {
    if (auto observers = observers_.lock()) observers->byId.erase(id_);
    observers_.reset();
    id_ = 0;
}

}  // namespace loftwing
