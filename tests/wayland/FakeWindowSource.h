#pragma once

// A Wayland backend's window source as a unit test drives it: the test fills
// the list by hand and says when it changed.
#include "platform/base/MainLoop.h"
#include "platform/desktop/WindowListEntry.h"

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace loftwing {

// Source is the backend's window source, List its window list.
template <class Source, class List>
class FakeWindowSource : public Source {
public:
    using Token = typename Source::Token;
    explicit FakeWindowSource(MainLoop& loop) : loop_(loop) {}
    const List& windows() const override { return list; }
    // Keeps the window asked for; true when it is in the list.
    bool activate(WindowID id) override {
        activated.push_back(id);
        return list.find(id) != nullptr;
    }
    Token observe(std::function<void()> changed) override {
        observers_[next_] = std::move(changed);
        return next_++;
    }
    void unobserve(Token token) override { observers_.erase(token); }
    // Tells the observers on the loop, as the backend's client does.
    void changed() {
        loop_.post([this] {
            for (auto& [token, f] : observers_) f();
        });
    }
    std::size_t observers() const { return observers_.size(); }

    List list;
    std::vector<WindowID> activated;

private:
    MainLoop& loop_;
    std::map<Token, std::function<void()>> observers_;
    Token next_ = 1;
};

// The entries' window numbers, in order.
inline std::vector<WindowID> numbers(const std::vector<WindowListEntry>& entries) {
    std::vector<WindowID> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.number.value_or(kNullWindowID));
    return out;
}

}  // namespace loftwing
