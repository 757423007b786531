#include "backends/linux/loop/DesktopQueueFactory.h"

#include "backends/linux/loop/MainThreadSerialQueue.h"

namespace loftwing {

std::shared_ptr<SerialQueue> DesktopQueueFactory::makeSerialQueue(QueueKind kind) {
    if (kind == QueueKind::Frames) return std::make_shared<MainThreadSerialQueue>(loop_, queueLabel(kind));
    return threads_.makeSerialQueue(kind);
}

}  // namespace loftwing
