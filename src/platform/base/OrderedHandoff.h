#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/VectorQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace loftwing {

// Values handed from one thread or queue to the tasks of another, one task
// per value, in order, without an allocation per value: the values wait in
// storage that is kept from value to value, and the task that takes the
// next one is made once and posted by reference (SharedTask).
//
//   const SharedTask& task = handoff_.put(sample);
//   queue->asyncShared(task);
//
// The task holds the handoff weakly: once the handoff is gone, a task still
// queued does nothing, and the values not taken yet go with it. `receive`
// runs on the thread that runs the task, without the lock held.
template <class T>
class OrderedHandoff {
public:
    explicit OrderedHandoff(std::function<void(T&)> receive) : state_(std::make_shared<State>(std::move(receive))) {
        std::weak_ptr<State> weak = state_;
        take_ = std::make_shared<const Task>([weak] {
            if (auto state = weak.lock()) state->takeOne();
        });
    }

    // Keeps value for the next run of the task it returns; post that task
    // once for every value put.
    const SharedTask& put(T value) {
        std::lock_guard lock(state_->mutex);
        state_->values.push_back(std::move(value));
        return take_;
    }

private:
    struct State {
        explicit State(std::function<void(T&)> r) : receive(std::move(r)) {}
        void takeOne() {
            std::optional<T> value;
            {
                std::lock_guard lock(mutex);
                if (values.empty()) return;
                value.emplace(values.take_front());
            }
            receive(*value);
        }
        std::mutex mutex;
        VectorQueue<T> values;
        const std::function<void(T&)> receive;
    };
    std::shared_ptr<State> state_;
    SharedTask take_;
};

}  // namespace loftwing
