#pragma once

#include "platform/WindowServer.h"

#include <QSocketNotifier>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace loftwing {

// Tells when watched processes end, from a process file descriptor each
// (pidfd_open): the kernel makes it readable once the process has exited,
// zombie or reaped, so nothing polls kill(2) or /proc while they run. The
// descriptor names that very process, never a later one given the same pid.
//
// watch and unwatch on the main thread (the notifiers are the main loop's);
// running from any thread.
class LinuxProcessWatch {
public:
    // Called on the main thread for each watched process that ended.
    using Ended = std::function<void(ProcessID pid)>;

    LinuxProcessWatch() = default;
    ~LinuxProcessWatch();
    LinuxProcessWatch(const LinuxProcessWatch&) = delete;
    LinuxProcessWatch& operator=(const LinuxProcessWatch&) = delete;

    void setEnded(Ended ended) { ended_ = std::move(ended); }

    // Watches pid (again: nothing to do). False when it cannot be watched: it
    // does not exist, or the kernel gives no descriptor (older than Linux
    // 5.3, out of descriptors); the caller asks LinuxProcess then.
    bool watch(ProcessID pid);
    void unwatch(ProcessID pid);
    // Whether a watched process still runs, from its descriptor (one poll
    // that never blocks; kill and /proc are not asked); nothing for a
    // process that is not watched.
    std::optional<bool> running(ProcessID pid) const;

private:
    struct Watched {
        int fd = -1;
        bool ended = false;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void exited(ProcessID pid);

    mutable std::mutex mutex_;
    std::map<ProcessID, Watched> watched_;
    Ended ended_;
};

}  // namespace loftwing
