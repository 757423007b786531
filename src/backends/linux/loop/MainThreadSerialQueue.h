#pragma once

#include "platform/base/MainLoop.h"
#include "platform/base/SerialQueue.h"

#include <string>

namespace loftwing {

// A serial queue whose tasks run on the main loop, in the order queued,
// never inside async. For work that goes to the main thread anyway: the
// copies' frames, which the capture hands out on the main thread and the
// copy shows there, so a frame takes no hop through a thread of its own.
class MainThreadSerialQueue : public SerialQueue {
public:
    MainThreadSerialQueue(MainLoop& loop, std::string label) : loop_(loop), label_(std::move(label)) {}
    void async(Task task) override { loop_.post(std::move(task)); }
    void asyncShared(SharedTask task) override { loop_.postShared(std::move(task)); }
    const std::string& label() const override { return label_; }

private:
    MainLoop& loop_;
    const std::string label_;
};

}  // namespace loftwing
