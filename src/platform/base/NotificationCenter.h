#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/Value.h"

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
// before its delivery runs is not called. An observer stays registered for as
// long as the Token its registration returned.
class NotificationCenter {
public:
    class Token;
    using Handler = std::function<void(const Notification&)>;

    explicit NotificationCenter(MainLoop& loop) : loop_(loop), observers_(std::make_shared<Observers>()) {}
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The observer is removed when the token is destroyed or reset.
    [[nodiscard]] Token addObserver(const std::string& name, Handler handler);
    void post(Notification notification);
    std::size_t observerCount(const std::string& name) const;

private:
    struct Observer {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    struct Observers {
        std::uint64_t next = 1;
        std::map<std::uint64_t, Observer> byId;
    };
    MainLoop& loop_;
    // Shared with the tokens (weakly), so a token that outlives its centre
    // finds nothing to remove.
    std::shared_ptr<Observers> observers_;
};

// One observer's registration: destroying or resetting the token removes the
// observer. Move-only; an empty token (default, moved from, reset) holds none.
class NotificationCenter::Token {
public:
    Token() = default;
    Token(Token&& other) noexcept;
    Token& operator=(Token&& other) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { reset(); }

    // Removes the observer now.
    void reset();
    // Whether the token still holds a registration.
    explicit operator bool() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    Token(std::weak_ptr<Observers> observers, std::uint64_t id) : observers_(std::move(observers)), id_(id) {}

    std::weak_ptr<Observers> observers_;
    std::uint64_t id_ = 0;
};

}  // namespace loftwing
