#include "backends/linux/atspi/AtspiElement.h"

#include "backends/linux/atspi/AtspiOwnerThread.h"

namespace loftwing {

AtspiElement::AtspiElement(AtspiAccessible* accessible, Toolkit toolkit, int timeoutMs,
                           std::shared_ptr<AtspiOwnerThread> owner)
    : accessible_(accessible), toolkit_(toolkit), timeoutMs_(timeoutMs), owner_(std::move(owner)) {}

AtspiElement::~AtspiElement() { owner_->release(accessible_); }

}  // namespace loftwing
