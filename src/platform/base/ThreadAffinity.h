#pragma once

#include <cassert>
#include <thread>

namespace loftwing {

// The thread a main-thread-only service was made on. Its public calls begin
// with assertOnOwnThread(), which in debug builds stops the program at the
// first call from any other thread (a queue's, say) instead of letting it
// race the main loop over the service's state and its display connection.
// Release builds check nothing.
class ThreadAffinity {
public:
    ThreadAffinity() : owner_(std::this_thread::get_id()) {}
    bool onOwnThread() const { return std::this_thread::get_id() == owner_; }
    void assertOnOwnThread() const { assert(onOwnThread() && "a main-thread-only service called from another thread"); }

private:
    std::thread::id owner_;
};

}  // namespace loftwing
