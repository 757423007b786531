#include "backends/linux/atspi/AtspiOwnerThread.h"

#include <glib-object.h>

namespace loftwing {

namespace {

void unrefAll(std::vector<void*>& objects) {
    for (void* o : objects) g_object_unref(o);
    objects.clear();
}

}  // namespace

AtspiOwnerThread::~AtspiOwnerThread() { retire(); }

bool AtspiOwnerThread::enter() {
    std::vector<void*> toRelease;
    {
        std::lock_guard lock(mutex_);
        if (retired_) return false;
        if (!owner_) owner_ = std::this_thread::get_id();
        if (*owner_ != std::this_thread::get_id()) return false;
        toRelease.swap(heldBack_);
    }
    unrefAll(toRelease);
    return true;
}

void AtspiOwnerThread::release(void* object) {
    if (!object) return;
    std::lock_guard lock(mutex_);
    if (retired_ || !owner_ || *owner_ == std::this_thread::get_id()) {
        g_object_unref(object);
        return;
    }
    heldBack_.push_back(object);
}

void AtspiOwnerThread::retire() {
    std::lock_guard lock(mutex_);
    retired_ = true;
    unrefAll(heldBack_);
}

}  // namespace loftwing
