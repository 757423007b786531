#pragma once

#include "platform/MainLoop.h"

#include <memory>
#include <string>

namespace loftwing {

// A serial dispatch queue: tasks run one at a time, in the order queued,
// never inside the call that queued them: on a thread of the queue's own, or,
// for a queue that a backend runs on the main loop, on the main thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual void async(Task task) = 0;
    // As async; a queue that can keeps the reference instead of a new task.
    virtual void asyncShared(SharedTask task) {
        async([task = std::move(task)] { (*task)(); });
    }
    virtual const std::string& label() const = 0;
};

// Makes the labelled serial queues of the program (log, frames, accessibility).
class QueueFactory {
public:
    virtual ~QueueFactory() = default;
    virtual std::shared_ptr<SerialQueue> makeSerialQueue(const std::string& label) = 0;
};

}  // namespace loftwing
