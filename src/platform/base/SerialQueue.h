#pragma once

#include "platform/base/MainLoop.h"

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

// The program's serial queues, by the work they carry. A factory is asked
// for a kind and decides from it where the queue runs (a backend may run one
// on its main loop); the kind's label goes with it.
enum class QueueKind {
    Log,            // the debug log's writes
    Frames,         // the floating copies' captured frames
    Accessibility,  // the accessibility scroller's and the accessible input's work
    Capture,        // the window capture's reading of the window list
};

// The label of a kind's queues, which names them in logs and debuggers.
constexpr const char* queueLabel(QueueKind kind) {
    switch (kind) {
    case QueueKind::Log: return "loftwingapp.floating.log";
    case QueueKind::Frames: return "loftwingapp.floating.frames";
    case QueueKind::Accessibility: return "loftwingapp.floating.axprobe";
    case QueueKind::Capture: return "loftwingapp.floating.capture";
    }
    return "";
}

// Makes the serial queues of the program, each of a kind, labelled by it.
class QueueFactory {
public:
    virtual ~QueueFactory() = default;
    virtual std::shared_ptr<SerialQueue> makeSerialQueue(QueueKind kind) = 0;
};

}  // namespace loftwing
