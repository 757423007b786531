#pragma once

#include "platform/MainLoop.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace loftwing {

struct Notification {
    std::string name;
    std::optional<Value> userInfo;
};

// Named notifications with observers. Observers are called on the main loop,
// after the post returns, in the order they were added; an observer removed
// before its delivery runs is not called.
class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    explicit NotificationCenter(MainLoop& loop) : loop_(loop) {}
    Token addObserver(const std::string& name, Handler handler);
    void removeObserver(Token token);
    void post(Notification notification);
    std::size_t observerCount(const std::string& name) const;

private:
    struct Observer {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    MainLoop& loop_;
    Token next_ = 1;
    std::map<Token, Observer> observers_;
};

}  // namespace loftwing
