#include "backends/linux/loop/DesktopQueueFactory.h"

#include "backends/linux/loop/MainThreadSerialQueue.h"
#include "loftwing/OverlayCapture.h"

namespace loftwing {

std::shared_ptr<SerialQueue> DesktopQueueFactory::makeSerialQueue(const std::string& label) {
    if (label == OverlayCapture::frameQueueLabel) return std::make_shared<MainThreadSerialQueue>(loop_, label);
    return threads_.makeSerialQueue(label);
}

}  // namespace loftwing
