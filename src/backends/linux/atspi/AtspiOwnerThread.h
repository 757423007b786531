#pragma once

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace loftwing {

// libatspi keeps process-wide caches that it changes while it waits for a
// reply, so every call into it must come from one thread. This binds that
// thread (the first one that enters) and holds back the object references
// that other threads drop, until the owner next enters.
//
// Shared between an AtspiTree and the elements it hands out, so an element
// that outlives its tree still releases its reference safely.
class AtspiOwnerThread {
public:
    AtspiOwnerThread() = default;
    AtspiOwnerThread(const AtspiOwnerThread&) = delete;
    AtspiOwnerThread& operator=(const AtspiOwnerThread&) = delete;
    ~AtspiOwnerThread();

    // True when the calling thread owns libatspi; the first caller becomes the
    // owner. On the owner it also releases what other threads left behind.
    bool enter();
    // Drops one GObject reference: at once on the owner thread, before any
    // thread has entered, or after retire(); otherwise at the owner's next
    // enter().
    void release(void* object);
    // The tree is gone and makes no more calls: release what is held back and
    // let every later release happen at once (one at a time).
    void retire();

private:
    std::mutex mutex_;
    std::optional<std::thread::id> owner_;
    bool retired_ = false;
    std::vector<void*> heldBack_;
};

}  // namespace loftwing
