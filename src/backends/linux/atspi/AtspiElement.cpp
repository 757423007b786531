#include "backends/linux/atspi/AtspiElement.h"

#include "backends/linux/atspi/AtspiOwnerThread.h"

namespace loftwing {

AtspiElement::AtspiElement(AtspiAccessible* accessible, Toolkit toolkit, Point origin, int timeoutMs,
                           std::shared_ptr<AtspiOwnerThread> owner)
    : accessible_(accessible), toolkit_(toolkit), origin_(origin), timeoutMs_(timeoutMs), owner_(std::move(owner)) {}

AtspiElement::~AtspiElement() { owner_->release(accessible_); }

}  // namespace loftwing
