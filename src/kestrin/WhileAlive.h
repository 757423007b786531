#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace loftwing {

// A callback that calls into its owner for as long as the owner lives, for
// the timers, delayed tasks, observers and handlers an owner hands out:
//
//   timer_ = loop.repeating(2.0, mode, whileAlive(weak_from_this(), &Tracker::prune));
//
// The callback holds the owner weakly, so it never keeps it alive; once the
// owner is gone it does nothing and returns a value-initialised result
// (false, none). `call` is a member function or any callable taking the owner
// first; it receives the bound values, then the callback's own arguments.
template <class Owner, class Call, class... Bound>
auto whileAlive(std::weak_ptr<Owner> owner, Call call, Bound... bound) {
    return [owner = std::move(owner), call = std::move(call), ... bound = std::move(bound)](auto&&... args) {
        using Result = std::invoke_result_t<const Call&, Owner&, const Bound&..., decltype(args)...>;
        if (auto self = owner.lock()) return std::invoke(call, *self, bound..., std::forward<decltype(args)>(args)...);
        if constexpr (!std::is_void_v<Result>) return Result{};
    };
}

}  // namespace loftwing
