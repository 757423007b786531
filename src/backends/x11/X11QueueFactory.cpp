#include "backends/x11/X11QueueFactory.h"

#include "backends/x11/MainThreadSerialQueue.h"
#include "loftwing/OverlayCapture.h"

namespace loftwing {

std::shared_ptr<SerialQueue> X11QueueFactory::makeSerialQueue(const std::string& label) {
    if (label == OverlayCapture::frameQueueLabel) return std::make_shared<MainThreadSerialQueue>(loop_, label);
    return threads_.makeSerialQueue(label);
}

}  // namespace loftwing
