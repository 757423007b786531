#pragma once

#include "backends/linux/loop/PollThread.h"
#include "platform/base/MainLoop.h"
#include "platform/desktop/WindowServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace loftwing {

// Tells when watched processes end, from a process file descriptor each
// (pidfd_open): the kernel makes it readable once the process has exited,
// zombie or reaped, so nothing polls kill(2) or /proc while they run. The
// descriptor names that very process, never a later one given the same pid.
//
// The descriptors are waited on by a thread of the watch's own, not by the
// main loop: the loop polls its few descriptors at every wake (each frame of
// a copy), however many applications run. The thread sleeps until a process
// ends or the set changes, and hands each end to the main loop.
//
// watch, unwatch and running from any thread; Ended on the main loop.
class LinuxProcessWatch {
public:
    // Called on the main loop for each watched process that ended.
    using Ended = std::function<void(ProcessID pid)>;

    explicit LinuxProcessWatch(MainLoop& loop);
    ~LinuxProcessWatch();
    LinuxProcessWatch(const LinuxProcessWatch&) = delete;
    LinuxProcessWatch& operator=(const LinuxProcessWatch&) = delete;

    void setEnded(Ended ended);

    // Watches pid (again: nothing to do). False when it cannot be watched: it
    // does not exist, or the kernel gives no descriptor (older than Linux
    // 5.3, out of descriptors); the caller asks LinuxProcess then.
    bool watch(ProcessID pid);
    void unwatch(ProcessID pid);
    // Whether a watched process still runs, as the watch's thread last saw
    // its descriptor: false from the moment the thread wakes at the end,
    // before the loop is told of it. No system call (kill, /proc, a poll):
    // the timers ask at every tick. Nothing for a process that is not watched.
    std::optional<bool> running(ProcessID pid) const;

private:
    struct Watched {
        int fd = -1;
        bool ended = false;        // told of, or on its way to the loop
        bool waited = false;       // in the thread's set (it polls it until it ended)
        std::uint64_t serial = 0;  // this watch of the pid, not an earlier or later one
    };
    // The thread's loop; weak names the watch for what it posts.
    void wait(const std::weak_ptr<LinuxProcessWatch*>& weak);
    // On the main loop: tells the owner of an end, unless it let go meanwhile.
    void exited(ProcessID pid, std::uint64_t serial);

    MainLoop& loop_;
    mutable std::mutex mutex_;
    std::map<ProcessID, Watched> watched_;
    std::uint64_t serials_ = 0;
    std::vector<int> toClose_;  // let go of; the thread closes them after its poll
    Ended ended_;
    std::shared_ptr<LinuxProcessWatch*> alive_;
    PollThread thread_;  // woken when the set changes, or the watch ends
};

}  // namespace loftwing
