#pragma once

#include "backends/posix/ThreadSerialQueue.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SerialQueue.h"

#include <memory>

namespace loftwing {

// The program's serial queues on the Linux desktop, chosen by their kind:
// each on a thread of its own, except the copies' frame queue
// (QueueKind::Frames), which runs on the main loop (MainThreadSerialQueue):
// the capture hands frames out on the main thread and the copy draws them
// there, and a thread between the two cost a wake-up and two context
// switches per frame.
class DesktopQueueFactory : public QueueFactory {
public:
    explicit DesktopQueueFactory(MainLoop& loop) : loop_(loop) {}
    std::shared_ptr<SerialQueue> makeSerialQueue(QueueKind kind) override;

private:
    MainLoop& loop_;
    ThreadQueueFactory threads_;
};

}  // namespace loftwing
