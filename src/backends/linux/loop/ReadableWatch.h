#pragma once

#include "backends/linux/loop/PollThread.h"
#include "platform/base/MainLoop.h"
#include "platform/base/ThreadAffinity.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace loftwing {

// Calls a handler on the main loop each time a descriptor has something to
// read, waiting for the descriptors on a thread of its own. The main loop
// polls each of its descriptors at every wake (every tick of a still copy,
// every frame of a live one); the ones that are almost never ready (the
// signal pipe, the instance server's listening socket) wait here instead,
// at no cost to those wakes.
//
// Level-triggered, as the loop's socket notifiers: a descriptor found
// readable is not waited on again until its handler has run, and is told
// again as long as something is left to read. Where no thread can be
// started, the descriptors are given to the loop's notifiers instead.
//
// watch and unwatch on the main thread; the handlers run there.
class ReadableWatch {
public:
    using Token = std::uint64_t;

    explicit ReadableWatch(MainLoop& loop);
    ~ReadableWatch();
    ReadableWatch(const ReadableWatch&) = delete;
    ReadableWatch& operator=(const ReadableWatch&) = delete;

    // The descriptor stays the caller's; it must stay open until unwatch.
    Token watch(int fd, std::function<void()> onReadable);
    // Once it returns the handler is not called again, and the descriptor
    // may be closed.
    void unwatch(Token token);

private:
    struct Watched {
        int fd = -1;
        std::shared_ptr<std::function<void()>> onReadable;
        bool armed = true;  // in the thread's set; false from a readiness until its handler ran
        std::unique_ptr<QSocketNotifier> fallback;
    };
    // The thread's loop; weak names the watch for what it posts.
    void wait(const std::weak_ptr<ReadableWatch*>& weak);
    // On the main loop: runs the handler of a readiness, then waits again.
    static void dispatch(const std::weak_ptr<ReadableWatch*>& weak, Token token);

    MainLoop& loop_;
    std::mutex mutex_;
    std::map<Token, Watched> watched_;
    Token next_ = 1;
    std::shared_ptr<ReadableWatch*> alive_;
    PollThread thread_;     // woken when the set changes, or the watch ends
    ThreadAffinity owner_;  // main thread only
};

}  // namespace loftwing
